// The maker's web API: its records and the three calls the page makes. Every answer is an
// envelope whose `status` alone (the text "00") says success; the HTTP status is never looked at.

import { httpFetch, type HttpResponse } from "./bridge";
import { apiBaseUrl } from "./settings";

export interface ApiResponse<T = unknown> {
  status: string;
  data?: T;
  message?: string;
}

export interface LauncherData {
  version: string;
  news_title: string;
  news_content: string;
  zip_hash: string;
}

export interface PlayerData {
  username: string;
}

export interface RegisterRequest {
  username: string;
  address: string;
}

export function isSuccess<T>(response: ApiResponse<T>): response is ApiResponse<T> & { data: T } {
  return response.status === "00";
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// `message` is put on screen as it comes; any value but text would make React throw and take the
// whole page down, so it counts as no message.
function asEnvelope<T>(value: unknown): ApiResponse<T> {
  if (!isRecord(value)) {
    throw new Error("The API answered with something other than a JSON object");
  }
  const message = typeof value.message === "string" ? value.message : undefined;
  return { ...value, message } as ApiResponse<T>;
}

async function readEnvelope<T>(response: HttpResponse): Promise<ApiResponse<T>> {
  return asEnvelope<T>(JSON.parse(await response.text()));
}

const shownLauncherFields = ["version", "news_title", "news_content"] as const;

/**
 * The launcher data as the main screen can show them, or null. A shown field may be missing, but
 * when present it must be text: the screen puts it on the page as it is.
 */
export function asLauncherData(value: unknown): LauncherData | null {
  if (!isRecord(value)) return null;
  const showable = shownLauncherFields.every(
    (field) => value[field] === undefined || typeof value[field] === "string",
  );
  return showable ? (value as unknown as LauncherData) : null;
}

/** GET /v1/launcher-data, no headers. */
export async function getLauncherData(): Promise<ApiResponse<LauncherData>> {
  return readEnvelope(await httpFetch(apiBaseUrl + "/v1/launcher-data"));
}

/** GET /v1/players/<address>; the address goes into the path as the wallet gives it. */
export async function getPlayer(address: string): Promise<ApiResponse<PlayerData>> {
  const answer = await readEnvelope<PlayerData>(
    await httpFetch(apiBaseUrl + "/v1/players/" + address, {
      headers: { Accept: "application/json" },
    }),
  );
  // The name is shown and saved as text; any other value counts as no name.
  const data: unknown = answer.data;
  const username = isRecord(data) && typeof data.username === "string" ? data.username : undefined;
  return { ...answer, data: username === undefined ? undefined : { username } };
}

/** POST /v1/register with the compact JSON {username, address}, in that order. */
export async function registerPlayer(request: RegisterRequest): Promise<ApiResponse> {
  const body: RegisterRequest = { username: request.username, address: request.address };
  return readEnvelope(
    await httpFetch(apiBaseUrl + "/v1/register", {
      method: "POST",
      headers: { Accept: "application/json", "Content-Type": "application/json" },
      body: JSON.stringify(body),
    }),
  );
}

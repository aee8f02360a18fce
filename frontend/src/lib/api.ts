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

function asEnvelope<T>(value: unknown): ApiResponse<T> {
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    throw new Error("The API answered with something other than a JSON object");
  }
  return value as ApiResponse<T>;
}

async function readEnvelope<T>(response: HttpResponse): Promise<ApiResponse<T>> {
  return asEnvelope<T>(JSON.parse(await response.text()));
}

/** GET /v1/launcher-data, no headers. */
export async function getLauncherData(): Promise<ApiResponse<LauncherData>> {
  return readEnvelope(await httpFetch(apiBaseUrl + "/v1/launcher-data"));
}

/** GET /v1/players/<address>; the address goes into the path as the wallet gives it. */
export async function getPlayer(address: string): Promise<ApiResponse<PlayerData>> {
  return readEnvelope(
    await httpFetch(apiBaseUrl + "/v1/players/" + address, {
      headers: { Accept: "application/json" },
    }),
  );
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

// The page's one client for the host bridge. Every host command and capability call of the page
// goes through `invokeCommand`, so tests replace exactly one thing: window.__TORVI_BRIDGE__.
// Everything here runs on the page's single script thread; calls interleave freely.

/** The object the host injects into the top frame before any page script runs. */
export interface PageBridge {
  invoke(
    cmd: string,
    args?: Record<string, unknown> | Uint8Array | ArrayBuffer | number[],
    options?: InvokeOptions,
  ): Promise<unknown>;
  transformCallback(callback: (payload: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  metadata?: {
    currentWindow?: { label: string };
    currentWebview?: { windowLabel: string; label: string };
  };
}

/** Operating-system facts handed to the page when it loads. */
export interface OsFacts {
  eol: string;
  os_type: string;
  platform: string;
  family: string;
  version: string;
  arch: string;
  exe_extension: string;
}

export interface InvokeOptions {
  headers?: Record<string, string>;
}

declare global {
  interface Window {
    __TORVI_BRIDGE__?: PageBridge;
    __TORVI_OS__?: OsFacts;
  }
}

const bridgeMissing = "The host bridge is not available";

// Checked by tag rather than instanceof: buffers made in another realm (a frame) still count.
function isArrayBuffer(value: unknown): value is ArrayBuffer {
  return Object.prototype.toString.call(value) === "[object ArrayBuffer]";
}

function isByteBody(value: unknown): value is Uint8Array | ArrayBuffer {
  return isArrayBuffer(value) || ArrayBuffer.isView(value);
}

function currentBridge(): PageBridge {
  const bridge = window.__TORVI_BRIDGE__;
  if (!bridge) throw new Error(bridgeMissing);
  return bridge;
}

// The host reads JSON; an undefined member must not reach it as a key at all, at any depth.
function withoutUndefined(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(withoutUndefined);
  if (value instanceof Channel) return value.toJSON();
  if (value !== null && typeof value === "object" && Object.getPrototypeOf(value) === Object.prototype) {
    const out: Record<string, unknown> = {};
    for (const [key, member] of Object.entries(value)) {
      if (member !== undefined) out[key] = withoutUndefined(member);
    }
    return out;
  }
  return value;
}

/**
 * Sends one command. `args` is a JSON object, or raw bytes for a byte body (then `options.headers`
 * travel as request headers). Resolves with the answer (JSON value or ArrayBuffer); rejects with the
 * failure, a text for host commands and capabilities. Never throws synchronously.
 */
export function invokeCommand<T = unknown>(
  cmd: string,
  args: Record<string, unknown> | Uint8Array | ArrayBuffer = {},
  options?: InvokeOptions,
): Promise<T> {
  try {
    const bridge = currentBridge();
    const body = isByteBody(args) ? args : (withoutUndefined(args) as Record<string, unknown>);
    return bridge.invoke(cmd, body, options) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

/**
 * A stream of messages from the host (e.g. download progress). It is passed to a command as the
 * text "__CHANNEL__:<id>"; the host then calls `onmessage` once per message, in the order sent.
 */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;

  constructor(onmessage: (message: T) => void = () => {}) {
    this.onmessage = onmessage;
    this.id = currentBridge().transformCallback((payload) => this.onmessage(payload as T));
  }

  toJSON(): string {
    return "__CHANNEL__:" + this.id;
  }

  close(): void {
    window.__TORVI_BRIDGE__?.unregisterCallback(this.id);
  }
}

// ---------------------------------------------------------------------------------------------
// Operating system

/**
 * The platform name the host handed over at load ("linux", "windows", ...). Sends no command.
 * Gives "" when the page runs without the host (a plain browser), so the page still starts.
 */
export function osPlatform(): string {
  return window.__TORVI_OS__?.platform ?? "";
}

// ---------------------------------------------------------------------------------------------
// HTTP, carried out by the host so that its URL scope applies instead of the view's CORS rules

export interface HttpRequestInit {
  method?: string;
  headers?: HeadersInit;
  body?: string | Uint8Array | ArrayBuffer | null;
}

interface FetchSendAnswer {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

/** A fetch-style answer whose body has already been read from the host. */
export class HttpResponse {
  readonly ok: boolean;
  readonly headers: Headers;
  private readonly body: Uint8Array | null;

  constructor(
    readonly status: number,
    readonly statusText: string,
    readonly url: string,
    headers: [string, string][],
    body: Uint8Array | null,
  ) {
    this.ok = status >= 200 && status <= 299;
    this.headers = new Headers();
    for (const [name, value] of headers) {
      // A header the browser's rules refuse (a bad name or value) is dropped, not fatal.
      try {
        this.headers.append(name, value);
      } catch {
        /* ignored */
      }
    }
    this.body = body;
  }

  async arrayBuffer(): Promise<ArrayBuffer> {
    const bytes = this.body ?? new Uint8Array(0);
    return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
  }

  async bytes(): Promise<Uint8Array> {
    return new Uint8Array(await this.arrayBuffer());
  }

  async text(): Promise<string> {
    return new TextDecoder().decode(this.body ?? new Uint8Array(0));
  }

  async json<T = unknown>(): Promise<T> {
    return JSON.parse(await this.text()) as T;
  }
}

function toBytes(data: unknown): Uint8Array {
  if (data instanceof Uint8Array) return data;
  if (isArrayBuffer(data)) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  if (Array.isArray(data)) return Uint8Array.from(data as number[]);
  return new Uint8Array(0);
}

/**
 * A fetch-style request carried out by the host's HTTP capability: method (default GET),
 * headers and body as a browser would send them. Rejects with the capability's failure text.
 */
export async function httpFetch(url: string | URL, init: HttpRequestInit = {}): Promise<HttpResponse> {
  const method = (init.method ?? "GET").toUpperCase();
  const headers = new Headers(init.headers);
  let body: Uint8Array | null = null;
  if (typeof init.body === "string") {
    body = new TextEncoder().encode(init.body);
    // A browser's request names the type of a text body when the caller did not.
    if (!headers.has("content-type")) headers.set("content-type", "text/plain;charset=UTF-8");
  } else if (init.body != null) {
    body = toBytes(init.body);
  }

  const headerPairs: [string, string][] = [];
  headers.forEach((value, name) => headerPairs.push([name, value]));

  const rid = await invokeCommand<number>("plugin:http|fetch", {
    clientConfig: {
      method,
      url: new URL(String(url), window.location.href).href,
      headers: headerPairs,
      data: body && body.byteLength > 0 ? Array.from(body) : null,
    },
  });
  const answer = await invokeCommand<FetchSendAnswer>("plugin:http|fetch_send", { rid });
  const bodyBytes = toBytes(await invokeCommand("plugin:http|fetch_read_body", { rid: answer.rid }));
  return new HttpResponse(
    answer.status,
    answer.statusText,
    answer.url,
    answer.headers,
    bodyBytes.byteLength > 0 ? bodyBytes : null,
  );
}

// ---------------------------------------------------------------------------------------------
// Paths and files (the host's file scope decides what may be touched)

/** Base directories as the host numbers them. */
export const BaseDirectory = {
  AppLocalData: 15,
} as const;
export type BaseDirectory = (typeof BaseDirectory)[keyof typeof BaseDirectory];

export interface FsOptions {
  baseDir?: BaseDirectory;
}
export interface MkdirOptions extends FsOptions {
  recursive?: boolean;
}
export interface WriteFileOptions extends FsOptions {
  append?: boolean;
  create?: boolean;
}

/** The absolute path of the launcher's local application-data folder, asked afresh each call. */
export function resolveAppLocalDataDir(): Promise<string> {
  return invokeCommand<string>("plugin:path|resolve_directory", { directory: BaseDirectory.AppLocalData });
}

export async function fsMkdir(path: string, options?: MkdirOptions): Promise<void> {
  await invokeCommand("plugin:fs|mkdir", { path, options });
}

/** Writes (or with `append`, appends) raw bytes; the path and options travel as headers. */
export async function fsWriteFile(path: string, data: Uint8Array, options?: WriteFileOptions): Promise<void> {
  await invokeCommand("plugin:fs|write_file", data, {
    headers: {
      path: encodeURIComponent(path),
      options: JSON.stringify(options ?? {}),
    },
  });
}

export function fsExists(path: string, options?: FsOptions): Promise<boolean> {
  return invokeCommand<boolean>("plugin:fs|exists", { path, options });
}

export async function fsReadFile(path: string, options?: FsOptions): Promise<Uint8Array> {
  return toBytes(await invokeCommand("plugin:fs|read_file", { path, options }));
}

/** Moves a file, replacing one at the new path. */
export async function fsRename(oldPath: string, newPath: string): Promise<void> {
  await invokeCommand("plugin:fs|rename", { oldPath, newPath });
}

export async function fsRemove(path: string): Promise<void> {
  await invokeCommand("plugin:fs|remove", { path });
}

// ---------------------------------------------------------------------------------------------
// Window, browser, dialogs, process

/** Opens the address in the user's default browser. */
export async function openUrl(url: string): Promise<void> {
  await invokeCommand("plugin:opener|open_url", { url });
}

/** Closes the page's window; closing the only window ends the launcher. */
export async function closeCurrentWindow(): Promise<void> {
  const label = window.__TORVI_BRIDGE__?.metadata?.currentWindow?.label ?? "main";
  await invokeCommand("plugin:window|close", { label });
}

/** A system message box with OK and Cancel; true for OK. */
export function confirmDialog(message: string, title: string): Promise<boolean> {
  return invokeCommand<boolean>("plugin:dialog|confirm", { message, title });
}

export async function relaunch(): Promise<void> {
  await invokeCommand("plugin:process|restart", {});
}

// ---------------------------------------------------------------------------------------------
// Launcher self-update

export type UpdateEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

interface UpdateMetadata {
  rid: number;
  available: boolean;
  currentVersion: string;
  version: string;
  date?: string;
  body?: string;
  rawJson: Record<string, unknown>;
}

/** An update the feed offers; `rid` is the host's handle of it. */
export class Update {
  readonly rid: number;
  readonly available: boolean;
  readonly currentVersion: string;
  readonly version: string;
  readonly date?: string;
  readonly body?: string;
  readonly rawJson: Record<string, unknown>;

  constructor(metadata: UpdateMetadata) {
    this.rid = metadata.rid;
    this.available = metadata.available;
    this.currentVersion = metadata.currentVersion;
    this.version = metadata.version;
    this.date = metadata.date;
    this.body = metadata.body;
    this.rawJson = metadata.rawJson;
  }

  /** Downloads, verifies and installs; progress arrives through `onEvent` in order. */
  async downloadAndInstall(onEvent?: (event: UpdateEvent) => void): Promise<void> {
    // The channel stays registered: the host may deliver the last messages after its answer.
    const channel = new Channel<UpdateEvent>(onEvent);
    await invokeCommand("plugin:updater|download_and_install", { onEvent: channel, rid: this.rid });
  }
}

/** Asks the update feed; an `Update` when a newer launcher is offered, else null. */
export async function checkUpdate(): Promise<Update | null> {
  const metadata = await invokeCommand<UpdateMetadata | null>("plugin:updater|check", {});
  return metadata && metadata.available ? new Update(metadata) : null;
}

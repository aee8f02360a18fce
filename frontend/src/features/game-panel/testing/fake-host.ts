// A stand-in for everything behind window.__TORVI_BRIDGE__ in the game panel's tests: an in-memory
// file system under the local application-data folder, a content server, and the host commands.
// It answers the page's calls with the shapes the real host uses (bare texts for failures), so the
// page's own code runs unchanged above it. Single-threaded like the page; one instance per test.

import { createHash } from "node:crypto";
import { vi } from "vitest";

export interface HttpRequestSeen {
  method: string;
  url: string;
  headers: Record<string, string>;
}

export interface HttpAnswer {
  status: number;
  headers?: [string, string][];
  body?: Uint8Array | string;
}

export type HttpHandler = (request: HttpRequestSeen) => HttpAnswer | Promise<HttpAnswer>;

export interface CommandCall {
  cmd: string;
  args: unknown;
  headers?: Record<string, string>;
}

type CommandHandler = (args: Record<string, unknown>) => unknown;

interface Gate {
  matches: (
    cmd: string,
    args: Record<string, unknown>,
    request: HttpRequestSeen | undefined,
    headers: Record<string, string>,
  ) => boolean;
  released: Promise<void>;
  onReached: () => void;
}

const appLocalDataBase = 15;
const encoder = new TextEncoder();
const decoder = new TextDecoder();

function toBytes(content: Uint8Array | string): Uint8Array {
  return typeof content === "string" ? encoder.encode(content) : content;
}

/** A file of `length` bytes whose every position holds a different-looking byte. */
export function patternBytes(length: number): Uint8Array {
  const bytes = new Uint8Array(length);
  for (let i = 0; i < length; i++) bytes[i] = (i * 31 + (i >>> 8) * 7 + 3) & 0xff;
  return bytes;
}

/** A short stand-in for a long byte sequence in assertions (element-wise comparison is slow). */
export function digest(bytes: Uint8Array | undefined): string | undefined {
  return bytes && `${bytes.byteLength} bytes, sha256 ${createHash("sha256").update(bytes).digest("hex")}`;
}

function notFound(path: string): string {
  return `failed to open file at path: ${path} with error: No such file or directory (os error 2)`;
}

export class FakeHost {
  readonly platform: string;
  readonly appLocalData: string;
  readonly separator: string;
  /** Files and folders, keyed by absolute path with "/" between components. */
  readonly files = new Map<string, Uint8Array>();
  readonly folders = new Set<string>();
  /** What the content server holds, by URL. */
  readonly remote = new Map<string, Uint8Array>();
  /** Entries (relative to the destination, "/"-separated) that unzip_file creates. */
  archiveEntries = new Map<string, Uint8Array>([["Build/torvirush.exe", encoder.encode("game")]]);
  http: HttpHandler = (request) => this.serveRemote(request);
  readonly commands: Record<string, CommandHandler>;
  readonly calls: CommandCall[] = [];
  readonly requests: HttpRequestSeen[] = [];
  readonly logLines: { level: string; message: string }[] = [];

  private readonly gates: Gate[] = [];
  private readonly failures = new Map<string, unknown>();
  private readonly selectiveFailures: { matches: Gate["matches"]; text: unknown }[] = [];
  private readonly pendingRequests = new Map<number, HttpRequestSeen>();
  private readonly bodies = new Map<number, Uint8Array>();
  private nextRid = 1;

  constructor(options: { platform?: "linux" | "windows" } = {}) {
    this.platform = options.platform ?? "linux";
    this.separator = this.platform === "windows" ? "\\" : "/";
    this.appLocalData =
      this.platform === "windows" ? "C:\\Users\\player\\AppData\\Local\\torvilauncher" : "/home/player/.local/share/torvilauncher";
    this.addFolder(this.appLocalData);
    this.commands = {
      hash_zip_file: ({ zipPath }) => {
        const bytes = this.files.get(this.key(String(zipPath)));
        if (!bytes) throw `Failed to open zip file: No such file or directory (os error 2)`;
        return createHash("sha256").update(bytes).digest("hex");
      },
      unzip_file: ({ zipPath, destPath }) => {
        if (!this.files.has(this.key(String(zipPath)))) throw "Failed to open zip file: No such file or directory (os error 2)";
        for (const [entry, bytes] of this.archiveEntries) {
          const target = this.key(String(destPath)) + "/" + entry;
          this.addFolder(target.slice(0, target.lastIndexOf("/")));
          this.files.set(target, bytes);
        }
        return null;
      },
      delete_file: ({ filePath }) => {
        if (!this.files.delete(this.key(String(filePath)))) throw "Failed to delete file: No such file or directory (os error 2)";
        return null;
      },
      open_exe: ({ exePath }) => {
        if (!this.files.has(this.key(String(exePath)))) throw "Failed to start executable: No such file or directory (os error 2)";
        return null;
      },
      log_to_file: ({ level, message }) => {
        this.logLines.push({ level: String(level), message: String(message) });
        return null;
      },
    };
  }

  // ----- set-up helpers

  /** The game folder, the Build folder and so on, as the page names them (native separators). */
  native(...parts: string[]): string {
    return [this.appLocalData, ...parts].join(this.separator);
  }

  get gameDir(): string {
    return this.native("games", "torvirush");
  }

  get buildDir(): string {
    return this.native("games", "torvirush", "Build");
  }

  addFolder(path: string): void {
    const components = this.key(path).split("/");
    for (let count = 1; count <= components.length; count++) {
      const prefix = components.slice(0, count).join("/");
      if (prefix !== "") this.folders.add(prefix);
    }
  }

  putFile(path: string, content: Uint8Array | string): void {
    const key = this.key(path);
    this.addFolder(key.slice(0, key.lastIndexOf("/")));
    this.files.set(key, toBytes(content));
  }

  fileBytes(path: string): Uint8Array | undefined {
    return this.files.get(this.key(path));
  }

  fileText(path: string): string | undefined {
    const bytes = this.fileBytes(path);
    return bytes && decoder.decode(bytes);
  }

  /** The folders the player's first Play leaves: games/torvirush. */
  withGameFolder(): this {
    this.addFolder(this.gameDir);
    return this;
  }

  /** An installed game: the Build folder with its executable. */
  withInstalledGame(): this {
    this.putFile(this.native("games", "torvirush", "Build", "torvirush.exe"), "game");
    return this;
  }

  serve(url: string, content: Uint8Array | string): void {
    this.remote.set(url, toBytes(content));
  }

  /** Makes every later call of `cmd` (a host command or a capability command) fail with `text`. */
  fail(cmd: string, text: unknown): void {
    this.failures.set(cmd, text);
  }

  /** Makes every later call that `matches` selects fail with `text` (same view as `hold`). */
  failWhen(matches: Gate["matches"], text: unknown): void {
    this.selectiveFailures.push({ matches, text });
  }

  /**
   * Holds every matching call until `release` is called; `reached` resolves when the first one
   * arrives. For HTTP requests the match sees the request (held at fetch_send).
   */
  hold(matches: Gate["matches"]): { reached: Promise<void>; release: () => void } {
    let release!: () => void;
    let onReached!: () => void;
    const released = new Promise<void>((resolve) => (release = resolve));
    const reached = new Promise<void>((resolve) => (onReached = resolve));
    this.gates.push({ matches, released, onReached });
    return { reached, release };
  }

  holdHttp(matches: (request: HttpRequestSeen) => boolean): { reached: Promise<void>; release: () => void } {
    return this.hold((cmd, _args, request) => cmd === "plugin:http|fetch_send" && request !== undefined && matches(request));
  }

  install(): this {
    window.__TORVI_BRIDGE__ = {
      invoke: this.invoke,
      transformCallback: () => 0,
      unregisterCallback: () => {},
    };
    if (this.platform === "windows") {
      window.__TORVI_OS__ = {
        eol: "\r\n",
        os_type: "windows",
        platform: "windows",
        family: "windows",
        version: "10.0.19045",
        arch: "x86_64",
        exe_extension: "exe",
      };
    }
    return this;
  }

  // ----- what tests read back

  callsOf(cmd: string): CommandCall[] {
    return this.calls.filter((call) => call.cmd === cmd);
  }

  requestsTo(url: string, method?: string): HttpRequestSeen[] {
    return this.requests.filter((request) => request.url === url && (method === undefined || request.method === method));
  }

  // ----- the bridge

  readonly invoke = vi.fn(async (cmd: string, args?: unknown, options?: { headers?: Record<string, string> }) => {
    this.calls.push({ cmd, args, headers: options?.headers });
    const argsRecord = (args instanceof Uint8Array ? {} : (args ?? {})) as Record<string, unknown>;
    const request = cmd === "plugin:http|fetch_send" ? this.pendingRequests.get(Number(argsRecord.rid)) : undefined;
    for (const gate of this.gates) {
      if (gate.matches(cmd, argsRecord, request, options?.headers ?? {})) {
        gate.onReached();
        await gate.released;
      }
    }
    if (this.failures.has(cmd)) throw this.failures.get(cmd);
    const failure = this.selectiveFailures.find((entry) => entry.matches(cmd, argsRecord, request, options?.headers ?? {}));
    if (failure) throw failure.text;
    return this.answer(cmd, args, argsRecord, options?.headers ?? {});
  });

  private async answer(cmd: string, args: unknown, argsRecord: Record<string, unknown>, headers: Record<string, string>): Promise<unknown> {
    switch (cmd) {
      case "plugin:path|resolve_directory":
        if (argsRecord.directory !== appLocalDataBase) throw "unsupported directory";
        return this.appLocalData;
      case "plugin:fs|exists":
        return this.has(this.resolve(argsRecord));
      case "plugin:fs|mkdir":
        return this.mkdir(argsRecord);
      case "plugin:fs|write_file":
        return this.writeFile(args as Uint8Array, headers);
      case "plugin:fs|rename":
        return this.rename(String(argsRecord.oldPath), String(argsRecord.newPath));
      case "plugin:fs|remove": {
        if (!this.files.delete(this.resolve(argsRecord))) throw notFound(String(argsRecord.path));
        return null;
      }
      case "plugin:fs|read_file": {
        const bytes = this.files.get(this.resolve(argsRecord));
        if (!bytes) throw notFound(String(argsRecord.path));
        return bytes.slice().buffer;
      }
      case "plugin:http|fetch":
        return this.openRequest(argsRecord);
      case "plugin:http|fetch_send":
        return this.sendRequest(Number(argsRecord.rid));
      case "plugin:http|fetch_read_body": {
        const body = this.bodies.get(Number(argsRecord.rid)) ?? new Uint8Array(0);
        this.bodies.delete(Number(argsRecord.rid));
        return body.slice().buffer;
      }
      default: {
        const handler = this.commands[cmd];
        if (!handler) throw `Command ${cmd} not found`;
        return handler(argsRecord);
      }
    }
  }

  private key(path: string): string {
    return path.replaceAll("\\", "/");
  }

  private isAbsolute(path: string): boolean {
    return path.startsWith("/") || /^[A-Za-z]:/.test(path);
  }

  private resolve(argsRecord: Record<string, unknown>): string {
    const path = String(argsRecord.path);
    const options = (argsRecord.options ?? {}) as { baseDir?: number };
    return this.resolvePath(path, options.baseDir);
  }

  private resolvePath(path: string, baseDir: number | undefined): string {
    if (this.isAbsolute(path)) return this.key(path);
    if (baseDir !== appLocalDataBase) throw `path must be absolute: ${path}`;
    return this.key(this.appLocalData + "/" + path);
  }

  private has(key: string): boolean {
    return this.files.has(key) || this.folders.has(key);
  }

  private parentOf(key: string): string {
    return key.slice(0, key.lastIndexOf("/"));
  }

  private mkdir(argsRecord: Record<string, unknown>): null {
    const key = this.resolve(argsRecord);
    const options = (argsRecord.options ?? {}) as { recursive?: boolean };
    if (this.files.has(key)) throw `failed to create directory ${key}: File exists (os error 17)`;
    if (!options.recursive && !this.folders.has(this.parentOf(key))) {
      throw `failed to create directory ${key}: No such file or directory (os error 2)`;
    }
    this.addFolder(key);
    return null;
  }

  private writeFile(data: Uint8Array, headers: Record<string, string>): null {
    const path = decodeURIComponent(headers.path ?? "");
    const options = JSON.parse(headers.options ?? "{}") as { baseDir?: number; append?: boolean };
    const key = this.resolvePath(path, options.baseDir);
    if (!this.folders.has(this.parentOf(key))) throw notFound(path);
    const before = options.append ? (this.files.get(key) ?? new Uint8Array(0)) : new Uint8Array(0);
    const after = new Uint8Array(before.byteLength + data.byteLength);
    after.set(before, 0);
    after.set(data, before.byteLength);
    this.files.set(key, after);
    return null;
  }

  private rename(oldPath: string, newPath: string): null {
    const source = this.resolvePath(oldPath, undefined);
    const target = this.resolvePath(newPath, undefined);
    const bytes = this.files.get(source);
    const failure = `failed to rename old path: ${oldPath} to new path: ${newPath}: `;
    if (!bytes) throw failure + "No such file or directory (os error 2)";
    if (this.folders.has(target)) throw failure + "Is a directory (os error 21)";
    this.files.delete(source);
    this.files.set(target, bytes);
    return null;
  }

  private openRequest(argsRecord: Record<string, unknown>): number {
    const config = argsRecord.clientConfig as { method: string; url: string; headers: [string, string][] };
    const rid = this.nextRid++;
    this.pendingRequests.set(rid, {
      method: config.method,
      url: config.url,
      headers: Object.fromEntries(config.headers),
    });
    return rid;
  }

  private async sendRequest(rid: number): Promise<unknown> {
    const request = this.pendingRequests.get(rid);
    if (!request) throw "unknown request";
    this.pendingRequests.delete(rid);
    this.requests.push(request);
    const answer = await this.http(request);
    const bodyRid = this.nextRid++;
    this.bodies.set(bodyRid, toBytes(answer.body ?? new Uint8Array(0)));
    return { status: answer.status, statusText: "", url: request.url, headers: answer.headers ?? [], rid: bodyRid };
  }

  /** A server that honours HEAD and single byte ranges, as the real content server does. */
  serveRemote(request: HttpRequestSeen): HttpAnswer {
    const content = this.remote.get(request.url);
    if (!content) return { status: 404, body: "<html><body>Not Found</body></html>" };
    if (request.method === "HEAD") return { status: 200, headers: [["content-length", String(content.byteLength)]] };
    const range = /^bytes=(\d+)-(\d+)$/.exec(request.headers.range ?? "");
    if (!range) return { status: 200, headers: [["content-length", String(content.byteLength)]], body: content };
    const first = Number(range[1]);
    const last = Math.min(Number(range[2]), content.byteLength - 1);
    if (first >= content.byteLength) return { status: 416 };
    const part = content.slice(first, last + 1);
    return {
      status: 206,
      headers: [
        ["content-length", String(part.byteLength)],
        ["content-range", `bytes ${first}-${last}/${content.byteLength}`],
      ],
      body: part,
    };
  }
}

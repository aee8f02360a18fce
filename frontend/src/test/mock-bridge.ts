// Test double of the host bridge: the one boundary the page's tests replace. Commands are answered
// by handlers keyed by command name; an unhandled command rejects with a text, as the host does.

import { vi, type Mock } from "vitest";
import type { InvokeOptions, PageBridge } from "../lib/bridge";

export type CommandHandler = (args: any, options?: InvokeOptions) => unknown;

export interface MockBridge {
  invoke: Mock<PageBridge["invoke"]>;
  handlers: Record<string, CommandHandler>;
  /** The arguments of every call of `cmd`, in call order. */
  callsOf(cmd: string): any[];
  /** Delivers a message to the channel named by an argument value "__CHANNEL__:<id>". */
  emit(channel: string, message: unknown): void;
}

export function installMockBridge(handlers: Record<string, CommandHandler> = {}): MockBridge {
  const callbacks = new Map<number, (payload: unknown) => void>();
  let nextId = 1;
  const invoke = vi.fn<PageBridge["invoke"]>(async (cmd, args, options) => {
    const handler = mock.handlers[cmd];
    if (!handler) throw `Command ${cmd} not handled by the test bridge`;
    return handler(args, options);
  });
  const bridge: PageBridge = {
    invoke,
    transformCallback: (callback) => {
      const id = nextId++;
      callbacks.set(id, callback);
      return id;
    },
    unregisterCallback: (id) => {
      callbacks.delete(id);
    },
    metadata: {
      currentWindow: { label: "main" },
      currentWebview: { windowLabel: "main", label: "main" },
    },
  };
  Object.defineProperty(window, "__TORVI_BRIDGE__", { value: bridge, configurable: true, writable: true });

  const mock: MockBridge = {
    invoke,
    handlers: { ...handlers },
    callsOf: (cmd) => invoke.mock.calls.filter((call) => call[0] === cmd).map((call) => call[1]),
    emit: (channel, message) => {
      const match = /^__CHANNEL__:(\d+)$/.exec(channel);
      const callback = match ? callbacks.get(Number(match[1])) : undefined;
      if (!callback) throw new Error(`No channel ${channel}`);
      callback(message);
    },
  };
  return mock;
}

export function installOsFacts(platform: string): void {
  Object.defineProperty(window, "__TORVI_OS__", {
    value: {
      eol: platform === "windows" ? "\r\n" : "\n",
      os_type: platform,
      platform,
      family: platform === "windows" ? "windows" : "unix",
      version: "1",
      arch: "x86_64",
      exe_extension: platform === "windows" ? "exe" : "",
    },
    configurable: true,
    writable: true,
  });
}

export interface MockHttpRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
  body: Uint8Array | null;
}

export interface MockHttpAnswer {
  status?: number;
  statusText?: string;
  headers?: Record<string, string>;
  body?: string | Uint8Array;
}

/**
 * Answers the HTTP capability's three-step exchange (fetch, fetch_send, fetch_read_body) with
 * `serve`. A `serve` that throws makes fetch_send reject with that value, like a network failure.
 * Returns the requests seen, in order.
 */
export function serveHttp(
  bridge: MockBridge,
  serve: (request: MockHttpRequest) => MockHttpAnswer | Promise<MockHttpAnswer>,
): MockHttpRequest[] {
  const seen: MockHttpRequest[] = [];
  const pending = new Map<number, MockHttpRequest>();
  const bodies = new Map<number, Uint8Array>();
  let nextRid = 100;

  bridge.handlers["plugin:http|fetch"] = ({ clientConfig }) => {
    const request: MockHttpRequest = {
      method: clientConfig.method,
      url: clientConfig.url,
      headers: Object.fromEntries(clientConfig.headers),
      body: clientConfig.data === null ? null : Uint8Array.from(clientConfig.data),
    };
    seen.push(request);
    const rid = nextRid++;
    pending.set(rid, request);
    return rid;
  };
  bridge.handlers["plugin:http|fetch_send"] = async ({ rid }) => {
    const request = pending.get(rid);
    if (!request) throw "unknown request";
    const answer = await serve(request);
    const body = typeof answer.body === "string" ? new TextEncoder().encode(answer.body) : (answer.body ?? new Uint8Array(0));
    const bodyRid = nextRid++;
    bodies.set(bodyRid, body);
    return {
      status: answer.status ?? 200,
      statusText: answer.statusText ?? "",
      url: request.url,
      headers: Object.entries(answer.headers ?? {}),
      rid: bodyRid,
    };
  };
  bridge.handlers["plugin:http|fetch_read_body"] = ({ rid }) => {
    const body = bodies.get(rid) ?? new Uint8Array(0);
    return body.buffer.slice(body.byteOffset, body.byteOffset + body.byteLength);
  };
  return seen;
}

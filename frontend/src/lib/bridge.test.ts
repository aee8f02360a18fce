import { describe, expect, it } from "vitest";
import { installMockBridge, serveHttp } from "../test/mock-bridge";
import {
  checkUpdate,
  closeCurrentWindow,
  confirmDialog,
  fsExists,
  fsMkdir,
  fsReadFile,
  fsWriteFile,
  httpFetch,
  invokeCommand,
  openUrl,
  relaunch,
  resolveAppLocalDataDir,
  type UpdateEvent,
} from "./bridge";

describe("invokeCommand", () => {
  it("leaves undefined members out at every depth but keeps null", async () => {
    const bridge = installMockBridge({ cmd: () => "ok" });
    await invokeCommand("cmd", { a: 1, gone: undefined, nested: { keep: null, gone: undefined }, list: [{ x: undefined }] });
    expect(bridge.callsOf("cmd")[0]).toStrictEqual({ a: 1, nested: { keep: null }, list: [{}] });
  });

  it("passes a byte body through untouched together with its headers", async () => {
    const bridge = installMockBridge({ cmd: () => null });
    const bytes = new Uint8Array([1, 2, 3]);
    await invokeCommand("cmd", bytes, { headers: { a: "b" } });
    expect(bridge.invoke).toHaveBeenCalledWith("cmd", bytes, { headers: { a: "b" } });
  });

  it("rejects, rather than throws, when the page runs without the host", async () => {
    // Taking the promise at all shows the call did not throw.
    const pending = invokeCommand("cmd");
    await expect(pending).rejects.toThrow("The host bridge is not available");
  });

  it("rejects with the host's failure text unchanged", async () => {
    installMockBridge({
      cmd: () => {
        throw "Failed to delete file: No such file or directory (os error 2)";
      },
    });
    await expect(invokeCommand("cmd")).rejects.toBe("Failed to delete file: No such file or directory (os error 2)");
  });
});

describe("httpFetch", () => {
  it("sends fetch, fetch_send and fetch_read_body with the shapes the capability reads", async () => {
    const bridge = installMockBridge({
      "plugin:http|fetch": () => 7,
      "plugin:http|fetch_send": () => ({
        status: 201,
        statusText: "Created",
        url: "https://api.example.test/v1/register",
        headers: [["content-type", "application/json"], ["x-extra", "1"]],
        rid: 8,
      }),
      "plugin:http|fetch_read_body": () => new TextEncoder().encode('{"status":"00"}').buffer,
    });

    const response = await httpFetch("https://api.example.test/v1/register", {
      method: "post",
      headers: { Accept: "application/json", "Content-Type": "application/json" },
      body: '{"a":"é"}',
    });

    expect(bridge.invoke.mock.calls.map((call) => call[0])).toEqual([
      "plugin:http|fetch",
      "plugin:http|fetch_send",
      "plugin:http|fetch_read_body",
    ]);
    expect(bridge.callsOf("plugin:http|fetch")[0]).toStrictEqual({
      clientConfig: {
        method: "POST",
        url: "https://api.example.test/v1/register",
        headers: [
          ["accept", "application/json"],
          ["content-type", "application/json"],
        ],
        data: Array.from(new TextEncoder().encode('{"a":"é"}')),
      },
    });
    expect(bridge.callsOf("plugin:http|fetch_send")[0]).toStrictEqual({ rid: 7 });
    // The body is read by the id the send answer gave, not the request's id.
    expect(bridge.callsOf("plugin:http|fetch_read_body")[0]).toStrictEqual({ rid: 8 });

    expect(response.status).toBe(201);
    expect(response.statusText).toBe("Created");
    expect(response.ok).toBe(true);
    expect(response.url).toBe("https://api.example.test/v1/register");
    expect(response.headers.get("Content-Type")).toBe("application/json");
    expect(response.headers.get("x-extra")).toBe("1");
    expect(await response.json()).toEqual({ status: "00" });
    expect(await response.text()).toBe('{"status":"00"}');
    expect(Array.from(new Uint8Array(await response.arrayBuffer()))).toEqual(Array.from(new TextEncoder().encode('{"status":"00"}')));
  });

  it("sends GET with no headers and a null body by default", async () => {
    const bridge = installMockBridge();
    serveHttp(bridge, () => ({ status: 200 }));
    await httpFetch("https://api.example.test/v1/launcher-data");
    expect(bridge.callsOf("plugin:http|fetch")[0]).toStrictEqual({
      clientConfig: { method: "GET", url: "https://api.example.test/v1/launcher-data", headers: [], data: null },
    });
  });

  it("names the type of a text body when the caller did not, as a browser request would", async () => {
    const bridge = installMockBridge();
    const seen = serveHttp(bridge, () => ({}));
    await httpFetch("https://h.test/", { method: "PUT", body: "hi" });
    expect(seen[0].headers).toStrictEqual({ "content-type": "text/plain;charset=UTF-8" });
    expect(seen[0].body).toEqual(new Uint8Array([104, 105]));
  });

  it.each([
    { status: 199, ok: false },
    { status: 200, ok: true },
    { status: 206, ok: true },
    { status: 299, ok: true },
    { status: 300, ok: false },
    { status: 404, ok: false },
  ])("status $status gives ok $ok", async ({ status, ok }) => {
    serveHttp(installMockBridge(), () => ({ status }));
    const response = await httpFetch("https://h.test/");
    expect(response.status).toBe(status);
    expect(response.ok).toBe(ok);
  });

  it("gives an empty body as no body: empty text, zero bytes, JSON parse failure", async () => {
    serveHttp(installMockBridge(), () => ({ status: 204 }));
    const response = await httpFetch("https://h.test/");
    expect(await response.text()).toBe("");
    expect((await response.arrayBuffer()).byteLength).toBe(0);
    await expect(response.json()).rejects.toThrow(SyntaxError);
  });

  it("passes a refusal of the capability through as the call's failure", async () => {
    installMockBridge({
      "plugin:http|fetch": () => {
        throw "url not allowed on the configured scope: https://elsewhere.test/";
      },
    });
    await expect(httpFetch("https://elsewhere.test/")).rejects.toBe(
      "url not allowed on the configured scope: https://elsewhere.test/",
    );
  });
});

describe("file, path, window, opener and dialog bindings", () => {
  it("writes bytes with the path and the options as request headers", async () => {
    const bridge = installMockBridge({ "plugin:fs|write_file": () => null });
    const bytes = new Uint8Array([0, 255, 10]);
    await fsWriteFile("games/torvi rush/ü.json", bytes, { baseDir: 15, append: true });
    await fsWriteFile("/abs/file", bytes);
    expect(bridge.invoke.mock.calls).toStrictEqual([
      [
        "plugin:fs|write_file",
        bytes,
        { headers: { path: "games%2Ftorvi%20rush%2F%C3%BC.json", options: '{"baseDir":15,"append":true}' } },
      ],
      ["plugin:fs|write_file", bytes, { headers: { path: "%2Fabs%2Ffile", options: "{}" } }],
    ]);
  });

  it("sends each command's arguments, leaving absent options out", async () => {
    const bridge = installMockBridge({
      "plugin:path|resolve_directory": () => "/home/p/.local/share/torvilauncher",
      "plugin:fs|mkdir": () => null,
      "plugin:fs|exists": () => true,
      "plugin:fs|read_file": () => new Uint8Array([7, 8]).buffer,
      "plugin:opener|open_url": () => null,
      "plugin:window|close": () => null,
      "plugin:dialog|confirm": () => true,
      "plugin:process|restart": () => null,
    });

    expect(await resolveAppLocalDataDir()).toBe("/home/p/.local/share/torvilauncher");
    await fsMkdir("games", { baseDir: 15, recursive: true });
    expect(await fsExists("/abs/Build")).toBe(true);
    expect(await fsReadFile("/abs/manifest.json")).toEqual(new Uint8Array([7, 8]));
    await openUrl("https://store.example.test/app/1/");
    await closeCurrentWindow();
    expect(await confirmDialog("Question?", "Title")).toBe(true);
    await relaunch();

    expect(bridge.invoke.mock.calls.map(([cmd, args]) => [cmd, args])).toStrictEqual([
      ["plugin:path|resolve_directory", { directory: 15 }],
      ["plugin:fs|mkdir", { path: "games", options: { baseDir: 15, recursive: true } }],
      ["plugin:fs|exists", { path: "/abs/Build" }],
      ["plugin:fs|read_file", { path: "/abs/manifest.json" }],
      ["plugin:opener|open_url", { url: "https://store.example.test/app/1/" }],
      ["plugin:window|close", { label: "main" }],
      ["plugin:dialog|confirm", { message: "Question?", title: "Title" }],
      ["plugin:process|restart", {}],
    ]);
  });
});

describe("checkUpdate", () => {
  it.each([
    { name: "no update", answer: null },
    { name: "an answer marked not available", answer: { rid: 1, available: false, version: "2.0.0" } },
  ])("gives null for $name", async ({ answer }) => {
    installMockBridge({ "plugin:updater|check": () => answer });
    expect(await checkUpdate()).toBeNull();
  });

  it("gives an update whose install passes a channel and the rid, and relays events in order", async () => {
    const bridge = installMockBridge({
      "plugin:updater|check": () => ({
        rid: 42,
        available: true,
        currentVersion: "1.1.1",
        version: "1.2.0",
        date: "2025-01-01",
        body: "Fixes",
        rawJson: {},
      }),
      "plugin:updater|download_and_install": ({ onEvent }) => {
        bridge.emit(onEvent, { event: "Started", data: { contentLength: 10 } });
        bridge.emit(onEvent, { event: "Progress", data: { chunkLength: 10 } });
        bridge.emit(onEvent, { event: "Finished" });
        return null;
      },
    });

    const update = await checkUpdate();
    expect(update).toMatchObject({ rid: 42, version: "1.2.0", body: "Fixes", currentVersion: "1.1.1" });
    expect(bridge.callsOf("plugin:updater|check")[0]).toStrictEqual({});

    const events: UpdateEvent[] = [];
    await update!.downloadAndInstall((event) => events.push(event));
    const args = bridge.callsOf("plugin:updater|download_and_install")[0];
    expect(args.rid).toBe(42);
    expect(args.onEvent).toMatch(/^__CHANNEL__:\d+$/);
    expect(events.map((event) => event.event)).toEqual(["Started", "Progress", "Finished"]);
  });

  it("passes a feed failure on", async () => {
    installMockBridge({
      "plugin:updater|check": () => {
        throw "Could not fetch a valid release JSON from the remote";
      },
    });
    await expect(checkUpdate()).rejects.toBe("Could not fetch a valid release JSON from the remote");
  });
});

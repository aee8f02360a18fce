// The launcher page's game download through the page bridge, reduced to its commands: a HEAD for
// the length, an empty write, then for each 1 MiB range fetch -> fetch_send -> fetch_read_body
// and a write_file with append, each awaited before the next, with the arguments that the page's
// bindings send (frontend/src/lib/bridge.ts: httpFetch, fsWriteFile; the routine is
// frontend/src/features/game-panel/download.ts). Only window.__TORVI_BRIDGE__.invoke is used, so
// the bench runs unchanged over any bridge. The outcome goes to the log file as one line,
// "window-bench {...}" or "window-bench-failed <text>", which bench/window/run.sh reads.
const bridge = window.__TORVI_BRIDGE__;
const chunkSize = 1048576;
const appLocalData = 15;
const statusLine = document.getElementById("status");

// Milliseconds spent awaiting each command, to show where a slow run loses its time.
const spent = { fetch: 0, fetch_send: 0, fetch_read_body: 0, write_file: 0 };

async function timed(name, call) {
  const started = performance.now();
  try {
    return await call();
  } finally {
    spent[name] += performance.now() - started;
  }
}

function toBytes(data) {
  if (data instanceof Uint8Array) return data;
  if (Object.prototype.toString.call(data) === "[object ArrayBuffer]") return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  if (Array.isArray(data)) return Uint8Array.from(data);
  return new Uint8Array(0);
}

async function request(url, method, headers) {
  const rid = await timed("fetch", () =>
    bridge.invoke("plugin:http|fetch", { clientConfig: { method, url, headers, data: null } }),
  );
  const answer = await timed("fetch_send", () => bridge.invoke("plugin:http|fetch_send", { rid }));
  if (answer === null || typeof answer !== "object" || !Number.isInteger(answer.status)) {
    throw new Error("fetch_send answered " + JSON.stringify(answer));
  }
  const body = await timed("fetch_read_body", () => bridge.invoke("plugin:http|fetch_read_body", { rid: answer.rid }));
  if (answer.status < 200 || answer.status > 299) throw new Error(method + " answered status " + answer.status);
  // The page reads a chunk through its response's arrayBuffer(), which copies it once.
  return { answer, body: toBytes(body).slice() };
}

function announcedLength(answer) {
  const headers = Array.isArray(answer.headers) ? answer.headers : [];
  const pair = headers.find((entry) => Array.isArray(entry) && String(entry[0]).toLowerCase() === "content-length");
  const text = pair ? String(pair[1]).trim() : "";
  const length = Number(text);
  if (!/^\d+$/.test(text) || !Number.isSafeInteger(length)) throw new Error("bad Content-Length: " + text);
  return length;
}

function write(file, bytes, options) {
  return timed("write_file", () =>
    bridge.invoke("plugin:fs|write_file", bytes, {
      headers: { path: encodeURIComponent(file), options: JSON.stringify(options) },
    }),
  );
}

async function download(url, file) {
  const started = performance.now();
  const { answer: head } = await request(url, "HEAD", []);
  const total = announcedLength(head);
  await write(file, new Uint8Array(0), {});
  let received = 0;
  let chunks = 0;
  for (let start = 0; start < total; ) {
    const end = Math.min(start + chunkSize, total);
    const { body } = await request(url, "GET", [["range", `bytes=${start}-${end - 1}`]]);
    if (body.byteLength !== end - start) {
      throw new Error(`chunk length mismatch: asked for bytes=${start}-${end - 1}, received ${body.byteLength} bytes`);
    }
    await write(file, body, { baseDir: appLocalData, append: true });
    received += body.byteLength;
    chunks += 1;
    start = end;
  }
  const ms = performance.now() - started;
  return { bytes: received, chunks, ms, mbps: received / ms / 1000, spentMs: spent };
}

(async () => {
  let line;
  try {
    if (!bridge) throw new Error("no page bridge");
    const server = new URLSearchParams(window.location.search).get("server");
    if (!server) throw new Error("no server parameter");
    const folder = await bridge.invoke("plugin:path|resolve_directory", { directory: appLocalData });
    statusLine.textContent = "Window bench: downloading";
    const result = await download(new URL("/file", server).href, folder + "/window-bench.bin");
    line = "window-bench " + JSON.stringify(result);
    statusLine.textContent = `Window bench: ${result.bytes} bytes in ${(result.ms / 1000).toFixed(2)} s, ${result.mbps.toFixed(1)} MB/s`;
  } catch (error) {
    line = "window-bench-failed " + String(error);
    statusLine.textContent = line;
  }
  await bridge.invoke("log_to_file", { level: "info", message: line });
})();

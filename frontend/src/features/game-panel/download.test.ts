import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LauncherData } from "../../lib/api";
import { contentBaseUrl } from "../../lib/settings";
import {
  downloadChunkSize,
  downloadGameFile,
  extractGameZip,
  gameContentBase,
  verifyGameZip,
  type DownloadKind,
} from "./download";
import { digest, FakeHost, patternBytes } from "./testing/fake-host";

const archiveUrl = contentBaseUrl + "torvirush.zip";

function progressRecorder() {
  const seen = { bytes: [] as number[], totals: [] as number[], percents: [] as number[] };
  return {
    seen,
    onBytes: (n: number) => seen.bytes.push(n),
    onTotal: (n: number) => seen.totals.push(n),
    onPercent: (n: number) => seen.percents.push(n),
  };
}

async function download(fileName: string, kind: DownloadKind = "archive") {
  const progress = progressRecorder();
  await downloadGameFile(fileName, progress.onBytes, progress.onTotal, progress.onPercent, kind);
  return progress.seen;
}

let host: FakeHost;

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  host = new FakeHost().withGameFolder().install();
});

describe("downloadGameFile", () => {
  it("uses a chunk of one MiB", () => {
    expect(downloadChunkSize).toBe(1_048_576);
    expect(gameContentBase).toBe(contentBaseUrl + "torvirush/");
  });

  it.each([
    { size: 1_048_576, ranges: ["bytes=0-1048575"], percents: [0, 100] },
    { size: 1_048_577, ranges: ["bytes=0-1048575", "bytes=1048576-1048576"], percents: [0, 100, 100] },
    {
      size: 2_621_440,
      ranges: ["bytes=0-1048575", "bytes=1048576-2097151", "bytes=2097152-2621439"],
      percents: [0, 40, 80, 100],
    },
    { size: 1000, ranges: ["bytes=0-999"], percents: [0, 100] },
  ])("fetches $size bytes in the ranges $ranges", async ({ size, ranges, percents }) => {
    const content = patternBytes(size);
    host.serve(archiveUrl, content);

    const seen = await download("torvirush.zip");

    expect(host.requestsTo(archiveUrl, "HEAD")).toHaveLength(1);
    expect(host.requestsTo(archiveUrl, "HEAD")[0].headers).toEqual({});
    expect(host.requestsTo(archiveUrl, "GET").map((r) => r.headers.range)).toEqual(ranges);
    expect(seen.percents).toEqual(percents);
    expect(seen.totals).toEqual([0, size]);
    expect(seen.bytes.at(-1)).toBe(size);
    expect(digest(host.fileBytes(host.gameDir + "/torvirush.zip"))).toBe(digest(content));
  });

  it("reports the rounded percentage after each chunk", async () => {
    // 3 MiB + 1 byte: 33.33...%, 66.66...%, 99.99...% and 100%.
    host.serve(archiveUrl, patternBytes(3 * 1_048_576 + 1));
    const seen = await download("torvirush.zip");
    expect(seen.percents).toEqual([0, 33, 67, 100, 100]);
    expect(seen.bytes).toEqual([0, 1_048_576, 2_097_152, 3_145_728, 3_145_729]);
  });

  it("empties the file first, then appends each chunk in the app-data base", async () => {
    host.putFile(host.gameDir + "/torvirush.zip", "an older, longer partial download");
    host.serve(archiveUrl, "fresh");

    await download("torvirush.zip");

    const writes = host.callsOf("plugin:fs|write_file");
    expect(writes.map((w) => [decodeURIComponent(w.headers!.path), JSON.parse(w.headers!.options), (w.args as Uint8Array).byteLength])).toEqual([
      [host.gameDir + "/torvirush.zip", {}, 0],
      [host.gameDir + "/torvirush.zip", { baseDir: 15, append: true }, 5],
    ]);
    expect(host.fileText(host.gameDir + "/torvirush.zip")).toBe("fresh");
  });

  it("creates an empty file and sends no GET for a Content-Length of 0", async () => {
    host.serve(archiveUrl, new Uint8Array(0));
    const seen = await download("torvirush.zip");
    expect(host.requestsTo(archiveUrl, "GET")).toHaveLength(0);
    expect(host.fileBytes(host.gameDir + "/torvirush.zip")).toEqual(new Uint8Array(0));
    expect(seen.percents).toEqual([0]);
  });

  it("ends at a chunk answered 416 and keeps the chunks before it", async () => {
    const content = patternBytes(2_621_440);
    host.serve(archiveUrl, content);
    const serveRemote = host.http;
    host.http = (request) => (request.headers.range === "bytes=1048576-2097151" ? { status: 416 } : serveRemote(request));

    await expect(download("torvirush.zip")).rejects.toThrow(new Error("HTTP error! status: 416"));

    expect(host.requestsTo(archiveUrl, "GET")).toHaveLength(2);
    expect(digest(host.fileBytes(host.gameDir + "/torvirush.zip"))).toBe(digest(content.slice(0, 1_048_576)));
    expect(host.logLines).toEqual([{ level: "error", message: "Error downloading game: Error: HTTP error! status: 416" }]);
  });

  // A failure status or an unknown length must not pass as a complete, empty file.
  it.each([
    { answer: { status: 404, body: "Not Found" }, message: "HTTP error! status: 404" },
    { answer: { status: 500, headers: [["content-length", "42"]] as [string, string][] }, message: "HTTP error! status: 500" },
    { answer: { status: 200 }, message: "Missing Content-Length" },
    { answer: { status: 200, headers: [["content-length", "12abc"]] as [string, string][] }, message: "Invalid Content-Length: 12abc" },
  ])("fails on a HEAD answer $answer.status without a usable length ($message)", async ({ answer, message }) => {
    host.putFile(host.gameDir + "/torvirush.zip", "keep me");
    host.http = (request) => (request.method === "HEAD" ? answer : { status: 200, body: "x" });

    await expect(download("torvirush.zip")).rejects.toThrow(new Error(message));

    expect(host.requestsTo(archiveUrl, "GET")).toHaveLength(0);
    expect(host.callsOf("plugin:fs|write_file")).toHaveLength(0);
    expect(host.fileText(host.gameDir + "/torvirush.zip")).toBe("keep me");
    expect(host.logLines.map((l) => l.message)).toEqual(["Error downloading game: Error: " + message]);
  });

  // A short part, or a server that ignores Range and sends everything, would corrupt the file.
  it.each([
    {
      name: "a short part",
      respond: (range: string, content: Uint8Array) =>
        range === "bytes=1048576-2097151"
          ? { status: 206, body: content.slice(1_048_576, 1_048_576 + 100) }
          : undefined,
      message: "Chunk length mismatch: asked for bytes=1048576-2097151 (1048576 bytes), received 100 bytes",
      kept: 1_048_576,
    },
    {
      name: "a 200 answer with the whole file",
      respond: (_range: string, content: Uint8Array) => ({ status: 200, body: content }),
      message: "Chunk length mismatch: asked for bytes=0-1048575 (1048576 bytes), received 2621440 bytes",
      kept: 0,
    },
  ])("fails on $name", async ({ respond, message, kept }) => {
    const content = patternBytes(2_621_440);
    host.serve(archiveUrl, content);
    const serveRemote = host.http;
    host.http = (request) =>
      (request.method === "GET" && respond(request.headers.range, content)) || serveRemote(request);

    await expect(download("torvirush.zip")).rejects.toThrow(new Error(message));
    expect(digest(host.fileBytes(host.gameDir + "/torvirush.zip"))).toBe(digest(content.slice(0, kept)));
  });

  it("passes a capability's failure text on unchanged and logs it", async () => {
    host.http = () => {
      throw "url not allowed on the configured scope: https://elsewhere.example/";
    };
    await expect(download("torvirush.zip")).rejects.toBe(
      "url not allowed on the configured scope: https://elsewhere.example/",
    );
    expect(host.logLines).toEqual([
      { level: "error", message: "Error downloading game: url not allowed on the configured scope: https://elsewhere.example/" },
    ]);
  });

  it("fetches the archive from the site root into the game folder even when a Build folder exists", async () => {
    host.withInstalledGame();
    host.serve(archiveUrl, "archive bytes");
    host.serve(gameContentBase + "torvirush.zip", "wrong source");

    await download("torvirush.zip", "archive");

    expect(host.requestsTo(gameContentBase + "torvirush.zip")).toHaveLength(0);
    expect(host.fileText(host.gameDir + "/torvirush.zip")).toBe("archive bytes");
    expect(host.fileBytes(host.buildDir + "/torvirush.zip")).toBeUndefined();
  });

  it("fetches a game file from the content folder into Build, replacing the installed one when complete", async () => {
    host.withInstalledGame();
    host.putFile(host.buildDir + "/a/b.bin", "old level data");
    host.serve(gameContentBase + "a/b.bin", "level data");

    await download("a/b.bin", "gameFile");

    expect(host.requestsTo(gameContentBase + "a/b.bin", "HEAD")).toHaveLength(1);
    expect(host.fileText(host.buildDir + "/a/b.bin")).toBe("level data");
    expect(new Set(host.callsOf("plugin:fs|write_file").map((w) => decodeURIComponent(w.headers!.path)))).toEqual(
      new Set([host.buildDir + "/a/b.bin.download"]),
    );
    expect(host.callsOf("plugin:fs|rename").map((c) => c.args)).toEqual([
      { oldPath: host.buildDir + "/a/b.bin.download", newPath: host.buildDir + "/a/b.bin" },
    ]);
    expect(host.fileBytes(host.buildDir + "/a/b.bin.download")).toBeUndefined();
  });

  // An update that fails part-way must leave the installed game playable: the old file stays
  // whole, and no partial file is left beside it.
  it.each([
    { name: "a chunk answered 416", fault: (range: string) => (range === "bytes=1048576-2097151" ? { status: 416 } : null) },
    { name: "a 200 answer with the whole file", fault: (_range: string, content: Uint8Array) => ({ status: 200, body: content }) },
    { name: "a short part", fault: (range: string, content: Uint8Array) => (range === "bytes=0-1048575" ? { status: 206, body: content.slice(0, 10) } : null) },
    { name: "a failed connection", fault: (range: string) => { if (range === "bytes=1048576-2097151") throw "error sending request for url: connection reset"; return null; } },
  ])("keeps the installed game file on $name", async ({ fault }) => {
    const installed = patternBytes(1000);
    const content = patternBytes(2_621_440).reverse();
    host.withInstalledGame();
    host.putFile(host.buildDir + "/a/b.bin", installed);
    host.serve(gameContentBase + "a/b.bin", content);
    const serveRemote = host.http;
    host.http = (request) => (request.method === "GET" && fault(request.headers.range, content)) || serveRemote(request);

    await expect(download("a/b.bin", "gameFile")).rejects.toBeDefined();

    expect(digest(host.fileBytes(host.buildDir + "/a/b.bin"))).toBe(digest(installed));
    expect(host.fileBytes(host.buildDir + "/a/b.bin.download")).toBeUndefined();
    expect(host.callsOf("plugin:fs|rename")).toHaveLength(0);
  });

  it("still fails with the download's failure when the partial file cannot be removed", async () => {
    host.withInstalledGame();
    host.putFile(host.buildDir + "/a/b.bin", "installed");
    host.serve(gameContentBase + "a/b.bin", patternBytes(10));
    host.http = (request) => (request.method === "GET" ? { status: 416 } : host.serveRemote(request));
    host.fail("plugin:fs|remove", "failed to remove file: Permission denied (os error 13)");

    await expect(download("a/b.bin", "gameFile")).rejects.toThrow(new Error("HTTP error! status: 416"));
    expect(host.fileText(host.buildDir + "/a/b.bin")).toBe("installed");
  });
});

describe("downloadGameFile on Windows", () => {
  afterEach(() => {
    vi.resetModules();
  });

  it("writes a/b.bin as a\\b.bin under Build", async () => {
    host = new FakeHost({ platform: "windows" }).withInstalledGame().install();
    host.addFolder(host.buildDir + "\\a");
    vi.resetModules();
    const windowsDownload = await import("./download");
    host.serve(windowsDownload.gameContentBase + "a/b.bin", "level data");

    await windowsDownload.downloadGameFile("a/b.bin", () => {}, () => {}, () => {}, "gameFile");

    expect(host.requestsTo(windowsDownload.gameContentBase + "a/b.bin", "GET")).toHaveLength(1);
    const paths = host.callsOf("plugin:fs|write_file").map((w) => decodeURIComponent(w.headers!.path));
    const file = "C:\\Users\\player\\AppData\\Local\\torvilauncher\\games\\torvirush\\Build\\a\\b.bin";
    expect(paths).toEqual([file + ".download", file + ".download"]);
    expect(host.callsOf("plugin:fs|rename").map((c) => c.args)).toEqual([{ oldPath: file + ".download", newPath: file }]);
  });
});

function launcherData(zipHash: string | undefined): LauncherData {
  return { version: "1.0.0", news_title: "", news_content: "", zip_hash: zipHash } as LauncherData;
}

describe("verifyGameZip", () => {
  it.each([
    { name: "the host's hash", zipHash: () => hostHash(), expected: true },
    { name: "the hash in upper case", zipHash: () => hostHash().toUpperCase(), expected: false },
    { name: "a missing zip_hash", zipHash: () => undefined, expected: false },
    { name: "another file's hash", zipHash: () => "0".repeat(64), expected: false },
  ])("compares $name exactly", async ({ zipHash, expected }) => {
    host.putFile(host.gameDir + "/torvirush.zip", "the archive");
    await expect(verifyGameZip(launcherData(zipHash()))).resolves.toBe(expected);
    expect(host.callsOf("hash_zip_file").map((c) => c.args)).toEqual([{ zipPath: host.gameDir + "/torvirush.zip" }]);
  });

  function hostHash(): string {
    return host.commands.hash_zip_file({ zipPath: host.gameDir + "/torvirush.zip" }) as string;
  }

  it("gives false when hashing fails", async () => {
    host.fail("hash_zip_file", "Failed to open zip file: No such file or directory (os error 2)");
    await expect(verifyGameZip(launcherData("ab".repeat(32)))).resolves.toBe(false);
  });
});

describe("extractGameZip", () => {
  it("extracts into the game folder, then deletes the archive", async () => {
    host.putFile(host.gameDir + "/torvirush.zip", "the archive");

    await expect(extractGameZip()).resolves.toBe(true);

    expect(host.callsOf("unzip_file").map((c) => c.args)).toEqual([
      { zipPath: host.gameDir + "/torvirush.zip", destPath: host.gameDir },
    ]);
    expect(host.callsOf("delete_file").map((c) => c.args)).toEqual([{ filePath: host.gameDir + "/torvirush.zip" }]);
    expect(host.fileBytes(host.gameDir + "/torvirush.zip")).toBeUndefined();
    expect(host.fileText(host.buildDir + "/torvirush.exe")).toBe("game");
  });

  it.each([
    { failing: "unzip_file", deleteCalls: 0 },
    { failing: "delete_file", deleteCalls: 1 },
  ])("gives false when $failing fails and keeps the archive", async ({ failing, deleteCalls }) => {
    host.putFile(host.gameDir + "/torvirush.zip", "the archive");
    host.fail(failing, "Failed: Permission denied (os error 13)");

    await expect(extractGameZip()).resolves.toBe(false);

    expect(host.callsOf("delete_file")).toHaveLength(deleteCalls);
    expect(host.fileText(host.gameDir + "/torvirush.zip")).toBe("the archive");
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { downloadGameFile, gameContentBase } from "./download";
import {
  checkGameUpdate,
  createGameFileFolders,
  isSafeManifestPath,
  launchGame,
  ManifestPathError,
  saveRemoteManifest,
} from "./game-update";
import { FakeHost } from "./testing/fake-host";

const manifestUrl = gameContentBase + "manifest.json";

let host: FakeHost;

function localManifestPath(): string {
  return host.gameDir + "/manifest.json";
}

function manifest(files: { path: string; checksum: string }[], version = "1"): string {
  return JSON.stringify({ version, files });
}

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  host = new FakeHost().withInstalledGame().install();
});

describe("checkGameUpdate", () => {
  const remoteFiles = [
    { path: "torvirush.exe", checksum: "c1" },
    { path: "Data/level1.bin", checksum: "c2" },
    { path: "Data/level2.bin", checksum: "c3" },
  ];

  it.each([
    { name: "no local manifest", local: undefined, listed: ["torvirush.exe", "Data/level1.bin", "Data/level2.bin"] },
    { name: "a local manifest that is not JSON", local: "{ not json", listed: ["torvirush.exe", "Data/level1.bin", "Data/level2.bin"] },
    { name: "a local manifest without a files list", local: '{"version":"3"}', listed: ["torvirush.exe", "Data/level1.bin", "Data/level2.bin"] },
    { name: "an identical local manifest", local: manifest(remoteFiles, "0"), listed: [] },
    {
      name: "one checksum differing",
      local: manifest([remoteFiles[0], { path: "Data/level1.bin", checksum: "old" }, remoteFiles[2]]),
      listed: ["Data/level1.bin"],
    },
    {
      name: "a path differing in letter case",
      local: manifest([remoteFiles[0], { path: "data/level1.bin", checksum: "c2" }, remoteFiles[2]]),
      listed: ["Data/level1.bin"],
    },
    {
      name: "local entries in another order, plus one the server dropped",
      local: manifest([remoteFiles[2], { path: "old.bin", checksum: "x" }, remoteFiles[0], remoteFiles[1]]),
      listed: [],
    },
    {
      name: "a duplicated local path (the first entry counts)",
      local: manifest([{ path: "torvirush.exe", checksum: "old" }, remoteFiles[0], remoteFiles[1], remoteFiles[2]]),
      listed: ["torvirush.exe"],
    },
  ])("with $name lists $listed", async ({ local, listed }) => {
    host.serve(manifestUrl, manifest(remoteFiles));
    if (local !== undefined) host.putFile(localManifestPath(), local);

    const info = await checkGameUpdate();

    expect(info.updateFiles).toEqual(listed);
    expect(info.needUpdate).toBe(listed.length > 0);
    expect(info.localManifestPath).toBe(localManifestPath());
    expect(info.remoteManifest).toEqual({ version: "1", files: remoteFiles });
    expect(host.requestsTo(manifestUrl)).toEqual([{ method: "GET", url: manifestUrl, headers: {} }]);
  });

  it("lists a path twice when the server lists it twice", async () => {
    host.serve(manifestUrl, manifest([{ path: "a.bin", checksum: "1" }, { path: "a.bin", checksum: "2" }]));
    host.putFile(localManifestPath(), manifest([{ path: "a.bin", checksum: "1" }]));
    await expect(checkGameUpdate()).resolves.toMatchObject({ updateFiles: ["a.bin"], needUpdate: true });
  });

  it("needs no update when the server lists no files, whatever the local copy holds", async () => {
    host.serve(manifestUrl, manifest([]));
    host.putFile(localManifestPath(), manifest([{ path: "a.bin", checksum: "1" }]));
    await expect(checkGameUpdate()).resolves.toMatchObject({ needUpdate: false, updateFiles: [] });
  });

  it("fails with the JSON parser's message on an HTML error page", async () => {
    const page = "<html><head><title>502 Bad Gateway</title></head></html>";
    host.http = () => ({ status: 502, body: page });
    let parserMessage = "";
    try {
      JSON.parse(page);
    } catch (error) {
      parserMessage = (error as Error).message;
    }

    await expect(checkGameUpdate()).rejects.toThrow(new SyntaxError(parserMessage));
  });

  it.each([
    { body: "[]", message: "Game manifest is not a JSON object" },
    { body: '{"version":"1"}', message: "Game manifest has no files list" },
    { body: '{"files":{"a.bin":"1"}}', message: "Game manifest has no files list" },
    { body: '{"files":[{"path":"a","checksum":"1"},"b.bin"]}', message: "Game manifest entry 1 is not an object" },
    { body: '{"files":[{"checksum":"1"}]}', message: "Game manifest entry 0 has no path" },
  ])("fails on a remote manifest of the wrong shape: $body", async ({ body, message }) => {
    host.serve(manifestUrl, body);
    await expect(checkGameUpdate()).rejects.toThrow(new Error(message));
  });

  it("passes a failed request on unchanged", async () => {
    host.http = () => {
      throw "error sending request for url (" + manifestUrl + ")";
    };
    await expect(checkGameUpdate()).rejects.toBe("error sending request for url (" + manifestUrl + ")");
  });

  it("fails when the local manifest's folder cannot be resolved", async () => {
    host.serve(manifestUrl, manifest([]));
    host.fail("plugin:path|resolve_directory", "unknown path");
    await expect(checkGameUpdate()).rejects.toBe("unknown path");
  });
});

describe("saveRemoteManifest", () => {
  // Member order as the server sent it (files before version), an extra member kept, an empty
  // list on one line.
  const remoteText =
    '{"files":[{"path":"Data/a.bin","checksum":"ab12","size":3},{"path":"b.bin","checksum":"cd34","tags":[]}],' +
    '"version":"7","meta":{"built":"2025-01-02","flags":{}}}';
  const storedText = `{
  "files": [
    {
      "path": "Data/a.bin",
      "checksum": "ab12",
      "size": 3
    },
    {
      "path": "b.bin",
      "checksum": "cd34",
      "tags": []
    }
  ],
  "version": "7",
  "meta": {
    "built": "2025-01-02",
    "flags": {}
  }
}`;

  it("stores the compared manifest with two-space indentation and no final line feed", async () => {
    host.serve(manifestUrl, remoteText);
    const info = await checkGameUpdate();
    // The server moves on during the update; the stored copy must still be the one compared.
    host.serve(manifestUrl, manifest([{ path: "new.bin", checksum: "zz" }]));

    await saveRemoteManifest(info);

    expect(host.fileText(localManifestPath())).toBe(storedText);
    expect(host.requestsTo(manifestUrl)).toHaveLength(1);
    const write = host.callsOf("plugin:fs|write_file").at(-1)!;
    expect(decodeURIComponent(write.headers!.path)).toBe(localManifestPath());
    expect(JSON.parse(write.headers!.options)).toEqual({});
  });

  it("makes the next check find nothing to update", async () => {
    host.serve(manifestUrl, remoteText);
    host.putFile(localManifestPath(), manifest([{ path: "b.bin", checksum: "old" }]));
    await saveRemoteManifest(await checkGameUpdate());
    await expect(checkGameUpdate()).resolves.toMatchObject({ needUpdate: false });
  });

  it("passes a failed write on", async () => {
    host.serve(manifestUrl, remoteText);
    const info = await checkGameUpdate();
    host.fail("plugin:fs|write_file", "failed to open file: Permission denied (os error 13)");
    await expect(saveRemoteManifest(info)).rejects.toBe("failed to open file: Permission denied (os error 13)");
  });
});

describe("manifest paths", () => {
  it.each([
    ["a.bin", true],
    ["Data/level1.bin", true],
    ["Data/..hidden/x.bin", true],
    ["a..b/c.bin", true],
    ["./a.bin", true],
    ["../a.bin", false],
    ["Data/../../a.bin", false],
    ["Data/..", false],
    ["Data\\..\\..\\a.bin", false],
    ["/etc/passwd", false],
    ["\\Windows\\a.dll", false],
    ["\\\\server\\share\\a.bin", false],
    ["C:/Windows/a.dll", false],
    ["c:a.dll", false],
  ])("%s is accepted: %s", (path, accepted) => {
    expect(isSafeManifestPath(path)).toBe(accepted);
  });

  it("creates the folders of a path inside Build", async () => {
    await createGameFileFolders("Maps/Winter/level.bin");
    expect(host.callsOf("plugin:fs|mkdir").map((c) => c.args)).toEqual([
      { path: "games/torvirush/Build/Maps/Winter", options: { baseDir: 15, recursive: true } },
    ]);
    expect(host.folders.has(host.buildDir + "/Maps/Winter")).toBe(true);
  });

  it.each(["torvirush.exe", "Maps\\level.bin"])("creates nothing for %s, a file directly in Build", async (path) => {
    await createGameFileFolders(path);
    expect(host.callsOf("plugin:fs|mkdir")).toHaveLength(0);
  });

  // Here "\\" is no separator: the download leaves it in the name, so the folder must keep it too.
  it("splits only at '/', creating the folder the download writes into", async () => {
    await createGameFileFolders("Maps\\Winter/level.bin");
    const created = host.callsOf("plugin:fs|mkdir").map((c) => (c.args as { path: string }).path);
    expect(created).toEqual(["games/torvirush/Build/Maps\\Winter"]);

    // The URL standard reads "\\" as "/" in an http address.
    host.serve(new URL(gameContentBase + "Maps\\Winter/level.bin").href, "level");
    await downloadGameFile("Maps\\Winter/level.bin", () => {}, () => {}, () => {}, "gameFile");
    const [written] = host.callsOf("plugin:fs|rename").map((c) => (c.args as { newPath: string }).newPath);
    expect(written).toBe(host.appLocalData + "/" + created[0] + "/level.bin");
  });

  it.each(["../../evil/x.bin", "Data\\..\\..\\evil/x.bin", "Data/..\\..\\x.bin"])(
    "refuses to create folders for %s, a path leaving Build",
    async (path) => {
      await expect(createGameFileFolders(path)).rejects.toBeInstanceOf(ManifestPathError);
      expect(host.callsOf("plugin:fs|mkdir")).toHaveLength(0);
    },
  );
});

describe("manifest paths on Windows", () => {
  afterEach(() => {
    vi.resetModules();
  });

  it("creates the folders with the Windows separator", async () => {
    host = new FakeHost({ platform: "windows" }).withInstalledGame().install();
    vi.resetModules();
    const windowsUpdate = await import("./game-update");

    await windowsUpdate.createGameFileFolders("Maps/Winter/level.bin");

    expect(host.callsOf("plugin:fs|mkdir").map((c) => c.args)).toEqual([
      { path: "games\\torvirush\\Build\\Maps\\Winter", options: { baseDir: 15, recursive: true } },
    ]);
    expect(host.folders.has("C:/Users/player/AppData/Local/torvilauncher/games/torvirush/Build/Maps/Winter")).toBe(true);
  });
});

describe("launchGame", () => {
  it("asks the host to start the Build folder's executable", async () => {
    await launchGame();
    expect(host.callsOf("open_exe").map((c) => c.args)).toEqual([{ exePath: host.buildDir + "/torvirush.exe" }]);
  });

  it("passes a failed start on", async () => {
    host.fail("open_exe", "Failed to start executable: No such file or directory (os error 2)");
    await expect(launchGame()).rejects.toBe("Failed to start executable: No such file or directory (os error 2)");
  });
});

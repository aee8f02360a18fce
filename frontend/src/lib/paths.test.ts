import { afterEach, describe, expect, it, vi } from "vitest";
import { installMockBridge, installOsFacts } from "../test/mock-bridge";

// The separator is fixed when the module loads, so each platform gets a fresh copy of it.
async function loadPathsOn(platform: string) {
  vi.resetModules();
  installOsFacts(platform);
  return import("./paths");
}

afterEach(() => {
  vi.resetModules();
});

describe("game folder paths", () => {
  it.each([
    {
      platform: "windows",
      root: "C:\\Users\\p\\AppData\\Local\\torvilauncher",
      relative: { gamesFolder: "games", gameFolder: "games\\torvirush", buildFolder: "games\\torvirush\\Build", userDataFile: "games\\torvirush\\userData.json" },
      absolute: {
        getGameDir: "C:\\Users\\p\\AppData\\Local\\torvilauncher\\games\\torvirush",
        getZipPath: "C:\\Users\\p\\AppData\\Local\\torvilauncher\\games\\torvirush\\torvirush.zip",
        getBuildDir: "C:\\Users\\p\\AppData\\Local\\torvilauncher\\games\\torvirush\\Build",
        getExePath: "C:\\Users\\p\\AppData\\Local\\torvilauncher\\games\\torvirush\\Build\\torvirush.exe",
        getManifestPath: "C:\\Users\\p\\AppData\\Local\\torvilauncher\\games\\torvirush\\manifest.json",
      },
    },
    {
      platform: "linux",
      root: "/home/p/.local/share/torvilauncher",
      relative: { gamesFolder: "games", gameFolder: "games/torvirush", buildFolder: "games/torvirush/Build", userDataFile: "games/torvirush/userData.json" },
      absolute: {
        getGameDir: "/home/p/.local/share/torvilauncher/games/torvirush",
        getZipPath: "/home/p/.local/share/torvilauncher/games/torvirush/torvirush.zip",
        getBuildDir: "/home/p/.local/share/torvilauncher/games/torvirush/Build",
        getExePath: "/home/p/.local/share/torvilauncher/games/torvirush/Build/torvirush.exe",
        getManifestPath: "/home/p/.local/share/torvilauncher/games/torvirush/manifest.json",
      },
    },
  ])("on $platform", async ({ platform, root, relative, absolute }) => {
    const paths = await loadPathsOn(platform);
    const bridge = installMockBridge({ "plugin:path|resolve_directory": () => root });

    expect({
      gamesFolder: paths.gamesFolder,
      gameFolder: paths.gameFolder,
      buildFolder: paths.buildFolder,
      userDataFile: paths.userDataFile,
    }).toStrictEqual(relative);
    expect({
      getGameDir: await paths.getGameDir(),
      getZipPath: await paths.getZipPath(),
      getBuildDir: await paths.getBuildDir(),
      getExePath: await paths.getExePath(),
      getManifestPath: await paths.getManifestPath(),
    }).toStrictEqual(absolute);
    // The folder is asked for afresh by every absolute path.
    expect(bridge.callsOf("plugin:path|resolve_directory")).toHaveLength(5);
  });

  it("rejects an absolute path when the folder cannot be resolved", async () => {
    const paths = await loadPathsOn("linux");
    installMockBridge({
      "plugin:path|resolve_directory": () => {
        throw "unknown path";
      },
    });
    await expect(paths.getExePath()).rejects.toBe("unknown path");
  });
});

describe("toNativePath", () => {
  it.each([
    { platform: "windows", input: "a/b/c.bin", output: "a\\b\\c.bin" },
    { platform: "windows", input: "C:\\x/y//z/", output: "C:\\x\\y\\\\z\\" },
    { platform: "windows", input: "no-slashes.txt", output: "no-slashes.txt" },
    { platform: "linux", input: "a/b/c.bin", output: "a/b/c.bin" },
    { platform: "linux", input: "a\\b", output: "a\\b" },
  ])("$platform: $input -> $output", async ({ platform, input, output }) => {
    const { toNativePath } = await loadPathsOn(platform);
    expect(toNativePath(input)).toBe(output);
  });
});

describe("buildFolderExists", () => {
  it("asks for the relative Build folder under AppLocalData", async () => {
    const { buildFolderExists } = await loadPathsOn("windows");
    const bridge = installMockBridge({ "plugin:fs|exists": () => true });
    expect(await buildFolderExists()).toBe(true);
    expect(bridge.callsOf("plugin:fs|exists")).toStrictEqual([{ path: "games\\torvirush\\Build", options: { baseDir: 15 } }]);
  });

  it("answers false and tells the console when the check fails", async () => {
    const { buildFolderExists } = await loadPathsOn("linux");
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
    installMockBridge({
      "plugin:fs|exists": () => {
        throw "forbidden path: /x";
      },
    });
    expect(await buildFolderExists()).toBe(false);
    expect(consoleError).toHaveBeenCalledWith("Failed to check build folder", "forbidden path: /x");
  });
});

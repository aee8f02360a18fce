// Keeps an installed game current file by file, and starts it. The content server's manifest is
// compared with the local copy saved at the last completed update; a file counts as current when
// both entries carry the same checksum (the launcher never hashes game files itself).
// Runs on the page's script thread.

import { BaseDirectory, fsMkdir, fsReadFile, fsWriteFile, httpFetch, invokeCommand } from "../../lib/bridge";
import { buildFolder, getExePath, getManifestPath, pathSeparator, toNativePath } from "../../lib/paths";
import { gameContentBase } from "./download";

export interface ManifestFile {
  path: string;
  checksum: unknown;
  [member: string]: unknown;
}

export interface GameManifest {
  version?: unknown;
  files: ManifestFile[];
  [member: string]: unknown;
}

export interface GameUpdateInfo {
  needUpdate: boolean;
  updateFiles: string[];
  localManifestPath: string;
  remoteManifest: GameManifest;
}

const remoteManifestName = "manifest.json";

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The server's manifest must be usable as a whole, or the check fails with the reason. */
function asRemoteManifest(value: unknown): GameManifest {
  if (!isRecord(value)) throw new Error("Game manifest is not a JSON object");
  if (!Array.isArray(value.files)) throw new Error("Game manifest has no files list");
  value.files.forEach((entry: unknown, index: number) => {
    if (!isRecord(entry)) throw new Error(`Game manifest entry ${index} is not an object`);
    if (typeof entry.path !== "string") throw new Error(`Game manifest entry ${index} has no path`);
  });
  return value as GameManifest;
}

async function fetchRemoteManifest(): Promise<GameManifest> {
  // The status is not looked at: an error page fails at the JSON parser, with its message.
  const response = await httpFetch(gameContentBase + remoteManifestName);
  return asRemoteManifest(await response.json());
}

/**
 * The local copy's entries. Missing, unreadable or malformed, it counts as empty, so every file is
 * fetched again: a broken copy can cost a download, never leave a stale file in place.
 */
async function readLocalFiles(localManifestPath: string): Promise<Record<string, unknown>[]> {
  try {
    const text = new TextDecoder("utf-8").decode(await fsReadFile(localManifestPath));
    const manifest: unknown = JSON.parse(text);
    if (!isRecord(manifest) || !Array.isArray(manifest.files)) return [];
    return manifest.files.filter(isRecord);
  } catch {
    return [];
  }
}

/**
 * Compares the server's manifest with the local copy and lists, in the server's order, every path
 * whose local entry is missing or carries another checksum (exact, case-sensitive comparisons).
 * Fails on a failed request, an answer that is not JSON or a manifest of the wrong shape.
 */
export async function checkGameUpdate(): Promise<GameUpdateInfo> {
  try {
    const remoteManifest = await fetchRemoteManifest();
    const localManifestPath = await getManifestPath();
    const localFiles = await readLocalFiles(localManifestPath);

    const updateFiles: string[] = [];
    for (const entry of remoteManifest.files) {
      const local = localFiles.find((candidate) => candidate.path === entry.path);
      if (!local || local.checksum !== entry.checksum) {
        console.log("File needs update: " + entry.path);
        updateFiles.push(entry.path);
      }
    }
    return { needUpdate: updateFiles.length > 0, updateFiles, localManifestPath, remoteManifest };
  } catch (error) {
    console.error("Game update check failed:", error);
    throw error;
  }
}

/**
 * Stores the manifest that the check compared as the new local copy: two-space indentation,
 * members in the order received, no final line feed. Storing the compared copy, not a second
 * download, means the saved checksums are exactly those of the files just fetched.
 * One limit of JSON.parse/stringify: members with integer-like names ("7") come out first, in
 * numeric order; the values are kept, only that order can change.
 */
export async function saveRemoteManifest(updateInfo: GameUpdateInfo): Promise<void> {
  const text = JSON.stringify(updateInfo.remoteManifest, null, 2);
  await fsWriteFile(toNativePath(updateInfo.localManifestPath), new TextEncoder().encode(text));
}

/** A manifest path that would be written outside `Build`. */
export class ManifestPathError extends Error {
  constructor(path: string) {
    super(`Refused game file path "${path}": it must stay inside the Build folder`);
    this.name = "ManifestPathError";
  }
}

function pathSegments(path: string): string[] {
  return path.split(/[\\/]/);
}

/** False for an absolute path (either separator, a drive letter) or one with a ".." segment. */
export function isSafeManifestPath(path: string): boolean {
  if (path.startsWith("/") || path.startsWith("\\") || /^[A-Za-z]:/.test(path)) return false;
  return !pathSegments(path).includes("..");
}

/** Throws a `ManifestPathError` for a path that `isSafeManifestPath` refuses. */
export function checkManifestPath(path: string): void {
  if (!isSafeManifestPath(path)) throw new ManifestPathError(path);
}

/**
 * Creates the folders that a manifest path needs inside `Build` (a recursive create, so existing
 * ones are fine), so that a folder new to the manifest does not fail every update. The path is
 * checked first; nothing is created outside `Build`. Folders are split at "/" only, the manifest's
 * separator: the file is written where `toNativePath` puts it, and that leaves a "\" alone where
 * "/" is the native separator, so it is part of a name there, not a folder boundary.
 */
export async function createGameFileFolders(path: string): Promise<void> {
  checkManifestPath(path);
  const folders = path.split("/").slice(0, -1).filter((segment) => segment !== "" && segment !== ".");
  if (folders.length === 0) return;
  await fsMkdir([buildFolder, ...folders].join(pathSeparator), {
    baseDir: BaseDirectory.AppLocalData,
    recursive: true,
  });
}

/**
 * Asks the host to start the installed game (detached, no arguments). Completes once the host has
 * answered; a failure is passed on so the player sees that the game did not start.
 */
export async function launchGame(): Promise<void> {
  try {
    const exePath = await getExePath();
    await invokeCommand("open_exe", { exePath });
    console.log("Game launched");
  } catch (error) {
    console.error("Failed to launch game", error);
    throw error;
  }
}

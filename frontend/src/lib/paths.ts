// Where the launcher keeps the game: every place below the local application-data folder, in a
// relative form (for file calls with the AppLocalData base) and an absolute form (for host
// commands). The separator is fixed once, when the script loads.

import { BaseDirectory, fsExists, osPlatform, resolveAppLocalDataDir } from "./bridge";

export const pathSeparator = osPlatform() === "windows" ? "\\" : "/";

function join(...parts: string[]): string {
  return parts.join(pathSeparator);
}

export const gamesFolder = join("games");
export const gameFolder = join("games", "torvirush");
export const buildFolder = join(gameFolder, "Build");
export const userDataFile = join(gameFolder, "userData.json");

const zipFileName = "torvirush.zip";
const exeFileName = "torvirush.exe";
const manifestFileName = "manifest.json";

// Each absolute path asks the host for the folder again; a failure rejects the caller's call.
export async function getGameDir(): Promise<string> {
  return join(await resolveAppLocalDataDir(), gameFolder);
}

export async function getZipPath(): Promise<string> {
  return join(await getGameDir(), zipFileName);
}

export async function getBuildDir(): Promise<string> {
  return join(await resolveAppLocalDataDir(), buildFolder);
}

export async function getExePath(): Promise<string> {
  return join(await getBuildDir(), exeFileName);
}

export async function getManifestPath(): Promise<string> {
  return join(await getGameDir(), manifestFileName);
}

/** Turns "/" into the platform's separator (only Windows differs). */
export function toNativePath(path: string): string {
  return pathSeparator === "\\" ? path.replaceAll("/", "\\") : path;
}

/** True when the extracted game folder exists; any failure counts as "no". */
export async function buildFolderExists(): Promise<boolean> {
  try {
    return await fsExists(buildFolder, { baseDir: BaseDirectory.AppLocalData });
  } catch (error) {
    console.error("Failed to check build folder", error);
    return false;
  }
}

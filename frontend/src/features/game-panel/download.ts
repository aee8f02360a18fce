// Puts the game on disk: ranged downloads from the content server, the archive's hash check and
// its extraction. Runs on the page's script thread; each request or command is awaited before the
// next, and the game panel's busy flags keep two downloads from running at once.

import { BaseDirectory, fsRemove, fsRename, fsWriteFile, httpFetch, invokeCommand } from "../../lib/bridge";
import type { LauncherData } from "../../lib/api";
import { failureText, pageLogger } from "../../lib/page-logger";
import { getBuildDir, getGameDir, getZipPath, toNativePath } from "../../lib/paths";
import { contentBaseUrl } from "../../lib/settings";

export { contentBaseUrl };

/** The game's content folder on the server: the remote manifest and every game file. */
export const gameContentBase = contentBaseUrl + "torvirush/";

/** The largest range asked for in one request, so at most this much is held in memory. */
export const downloadChunkSize = 1_048_576;

export const gameArchiveName = "torvirush.zip";

/**
 * What is being fetched, which fixes where from and where to: the archive comes from the site root
 * into the game folder, a game file from the content folder into `Build`. The caller knows which
 * one it needs; guessing it from the folders on disk went wrong after a half-finished install.
 */
export type DownloadKind = "archive" | "gameFile";

const downloadErrorPrefix = "Error downloading game: ";

/**
 * Appended to a game file's name while its new bytes arrive. An update replaces an installed file
 * only once the new one is complete, so a failed download leaves the game as it was.
 */
export const partialFileSuffix = ".download";

/** Where the bytes go while they arrive: beside a game file; the archive, which replaces nothing, in place. */
function receivingPath(filePath: string, kind: DownloadKind): string {
  return kind === "gameFile" ? filePath + partialFileSuffix : filePath;
}

/** The failure of an answer whose status lies outside 200..299. */
function httpStatusError(status: number): Error {
  return new Error("HTTP error! status: " + status);
}

/** The exact file length the server announces; without it the download cannot be checked. */
function announcedLength(headers: Headers): number {
  const text = headers.get("content-length");
  if (text === null) throw new Error("Missing Content-Length");
  const trimmed = text.trim();
  const length = Number(trimmed);
  if (!/^\d+$/.test(trimmed) || !Number.isSafeInteger(length)) {
    throw new Error("Invalid Content-Length: " + text);
  }
  return length;
}

/** received / total as a whole percentage, a half rounded up, in integer arithmetic. */
function percentOf(received: number, total: number): number {
  return Math.floor((received * 200 + total) / (2 * total));
}

async function downloadTarget(kind: DownloadKind): Promise<{ base: string; folder: string }> {
  if (kind === "archive") {
    console.log("Downloading the game archive into the game folder");
    return { base: contentBaseUrl, folder: await getGameDir() };
  }
  console.log("Downloading a game file into the Build folder");
  return { base: gameContentBase, folder: await getBuildDir() };
}

/**
 * Fetches `fileName` (the archive's name or a slash-separated manifest path) in ranged chunks and
 * writes it afresh: the archive into the game folder, a game file into `Build`, where it replaces
 * the installed file only once complete (a failure leaves that file as it was). The target folder
 * must exist. Progress goes to the three callbacks. Fails with the first failure met, after logging
 * it: a capability's text, or an Error for a failure status, a missing or bad Content-Length, or a
 * chunk whose length is not the range asked for.
 */
export async function downloadGameFile(
  fileName: string,
  onBytes: (received: number) => void,
  onTotal: (total: number) => void,
  onPercent: (percent: number) => void,
  kind: DownloadKind,
): Promise<void> {
  try {
    onBytes(0);
    onTotal(0);
    onPercent(0);

    const { base, folder } = await downloadTarget(kind);
    const filePath = toNativePath(folder + "/" + fileName);
    console.log("convertedFilePath: " + filePath);
    const url = base + fileName;
    console.log("downloadPath: " + url);

    const head = await httpFetch(url, { method: "HEAD" });
    if (!head.ok) throw httpStatusError(head.status);
    const total = announcedLength(head.headers);
    onTotal(total);

    // An earlier, interrupted download is never resumed: the file starts empty every time.
    const receiving = receivingPath(filePath, kind);
    await fsWriteFile(receiving, new Uint8Array(0));
    try {
      let received = 0;
      for (let start = 0; start < total; ) {
        const end = Math.min(start + downloadChunkSize, total);
        const chunk = await httpFetch(url, { headers: { Range: `bytes=${start}-${end - 1}` } });
        if (!chunk.ok) throw httpStatusError(chunk.status);
        const body = new Uint8Array(await chunk.arrayBuffer());
        // A short part or a whole-file 200 answer would leave a file that only looks complete.
        if (body.byteLength !== end - start) {
          throw new Error(
            `Chunk length mismatch: asked for bytes=${start}-${end - 1} (${end - start} bytes), ` +
              `received ${body.byteLength} bytes`,
          );
        }
        await fsWriteFile(receiving, body, { baseDir: BaseDirectory.AppLocalData, append: true });
        received += body.byteLength;
        onBytes(received);
        onPercent(percentOf(received, total));
        start = end;
      }
      if (receiving !== filePath) await fsRename(receiving, filePath);
    } catch (error) {
      // A partial game file is of no use: the next download starts afresh.
      if (receiving !== filePath) await fsRemove(receiving).catch(() => {});
      throw error;
    }
    console.log("Download complete");
  } catch (error) {
    const line = downloadErrorPrefix + failureText(error);
    pageLogger.error(line);
    console.error(line);
    throw error;
  }
}

/** True when the downloaded archive's SHA-256 equals `zip_hash`; never fails. */
export async function verifyGameZip(gameConfig: LauncherData): Promise<boolean> {
  try {
    const zipPath = await getZipPath();
    const hash = await invokeCommand<string>("hash_zip_file", { zipPath });
    console.log("Zip file hash", hash);
    // Exact text comparison: an upper-case or missing zip_hash never matches.
    if (typeof hash !== "string" || hash !== gameConfig.zip_hash) {
      console.log("Zip file hash does not match");
      return false;
    }
    return true;
  } catch (error) {
    console.error("Error revealing zip file", error);
    return false;
  }
}

/** Extracts the archive into the game folder and deletes it; true only when both succeeded. */
export async function extractGameZip(): Promise<boolean> {
  try {
    const zipPath = await getZipPath();
    const destPath = await getGameDir();
    console.log("Unzipping zip file");
    await invokeCommand("unzip_file", { zipPath, destPath });
    console.log("Zip file unzipped");
    await invokeCommand("delete_file", { filePath: zipPath });
    console.log("Zip file deleted");
    return true;
  } catch (error) {
    console.error("Error revealing zip file", error);
    return false;
  }
}

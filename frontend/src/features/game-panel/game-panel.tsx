// The strip at the bottom of the main screen through which the player installs, updates and starts
// the game. All it knows of the installed game lives in this component's state, derived afresh at
// every mount. Runs on the page's script thread; the busy flags are the only guard against two
// actions overlapping, which is why the button is disabled while any of them holds.

import { useCallback, useEffect, useRef, useState } from "react";
import type { LauncherData } from "../../lib/api";
import { failureText, pageLogger } from "../../lib/page-logger";
import { buildFolderExists } from "../../lib/paths";
import { downloadGameFile, extractGameZip, gameArchiveName, verifyGameZip } from "./download";
import {
  checkGameUpdate,
  checkManifestPath,
  createGameFileFolders,
  launchGame,
  ManifestPathError,
  saveRemoteManifest,
  type GameUpdateInfo,
} from "./game-update";

/** How long the panel shows its launching state after the start request; the game is not watched. */
export const launchWaitMs = 5_000;

const bytesPerMegabyte = 1_048_576n;

/**
 * A byte count in MiB with exactly two decimals, a half rounded up (3,276,800 bytes -> "3.13").
 * Integer arithmetic, so no binary fraction can tip a half the wrong way.
 */
export function formatMegabytes(bytes: number): string {
  const hundredths = (BigInt(Math.max(0, Math.trunc(bytes))) * 200n + bytesPerMegabyte) / (2n * bytesPerMegabyte);
  return `${hundredths / 100n}.${(hundredths % 100n).toString().padStart(2, "0")}`;
}

/**
 * The message a failure raised within the page carries; none for the bare texts that the host and
 * the capabilities reject with, for which the panel shows a fixed text of its own.
 */
function messageOf(failure: unknown): string | undefined {
  if (typeof failure === "object" && failure !== null && "message" in failure) {
    const { message } = failure as { message: unknown };
    if (typeof message === "string" && message !== "") return message;
  }
  return undefined;
}

/** The text after the last "/" of a manifest path (the whole path when it has none). */
function fileNameOf(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

function delay(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

interface PanelFlags {
  hasError: boolean;
  isDownloading: boolean;
  isVerifying: boolean;
  isExtracting: boolean;
  isLaunching: boolean;
  isInstalled: boolean;
  isUpToDate: boolean;
}

export function getStatusText(flags: PanelFlags): string {
  if (flags.hasError) return "Error occurred";
  if (flags.isDownloading) return "Downloading...";
  if (flags.isVerifying) return "Verifying...";
  if (flags.isExtracting) return "Extracting...";
  if (flags.isLaunching) return "Launching...";
  if (flags.isInstalled && flags.isUpToDate) return "Ready to launch";
  if (flags.isInstalled) return "Update available";
  return "Ready to download";
}

// The installed-and-current rule comes before the busy flags, so a launch reads "Starting...".
export function getButtonText(flags: PanelFlags): string {
  if (flags.hasError) return "Retry";
  if (flags.isInstalled && flags.isUpToDate) return flags.isLaunching ? "Starting..." : "Launch";
  if (flags.isDownloading) return "Downloading...";
  if (flags.isVerifying) return "Verifying...";
  if (flags.isExtracting) return "Extracting...";
  if (flags.isInstalled) return "Update Game";
  return "Download Game";
}

interface ActionButtonProps {
  onClick: () => void;
  isdisabled: boolean;
  text: string;
}

export function ActionButton({ onClick, isdisabled, text }: ActionButtonProps) {
  return (
    <button
      type="button"
      onClick={onClick}
      disabled={isdisabled}
      className="flex h-14 w-full items-center justify-center rounded-full bg-gradient-to-r from-[#dc2626] to-[#dc2626] px-4 text-lg text-white shadow-[0_10px_15px_-3px_rgba(33,69,55,0.5),0_4px_6px_-4px_rgba(33,69,55,0.5)] transition-all duration-200 hover:brightness-110 disabled:cursor-not-allowed disabled:opacity-50"
    >
      <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-full bg-black">
        <svg aria-hidden="true" width="30" height="30" viewBox="0 0 24 24" fill="white">
          <path d="M8 5v14l11-7z" />
        </svg>
      </span>
      <span className="flex-1 text-center font-bold">{text}</span>
    </button>
  );
}

interface GamePanelProps {
  gameConfig: LauncherData;
}

export function GamePanel({ gameConfig }: GamePanelProps) {
  const [isDownloading, setIsDownloading] = useState(false);
  const [progressPercent, setProgressPercent] = useState(0);
  const [receivedBytes, setReceivedBytes] = useState(0);
  const [totalBytes, setTotalBytes] = useState(0);
  const [updateCounterText, setUpdateCounterText] = useState("");
  const [isExtracting, setIsExtracting] = useState(false);
  const [isVerifying, setIsVerifying] = useState(false);
  const [isLaunching, setIsLaunching] = useState(false);
  const [isInstalled, setIsInstalled] = useState(false);
  const [isUpToDate, setIsUpToDate] = useState(false);
  const [errorMessage, setErrorMessage] = useState<string | null>(null);
  const [gameUpdateInfo, setGameUpdateInfo] = useState<GameUpdateInfo | null>(null);
  const [currentFileName, setCurrentFileName] = useState<string | null>(null);
  // The panel refreshes as soon as it mounts, so it starts busy rather than offering a first press.
  const [isRefreshing, setIsRefreshing] = useState(true);

  const hasError = Boolean(errorMessage);
  const flags: PanelFlags = {
    hasError,
    isDownloading,
    isVerifying,
    isExtracting,
    isLaunching,
    isInstalled,
    isUpToDate,
  };

  // Never clears an error that is already set: the player must still see why the last action failed.
  // Busy from start to end: until the Build check answers the panel reads "Download Game", and
  // while the manifest check runs "Update Game" with the previous check's file list; a press in
  // either stretch would act on a state that is about to change.
  const refreshGameState = useCallback(async () => {
    setIsRefreshing(true);
    try {
      setIsInstalled(false);
      setIsUpToDate(false);
      if (!(await buildFolderExists())) return;
      setIsInstalled(true);
      setProgressPercent(100);
      console.log("Checking for game update");
      try {
        const info = await checkGameUpdate();
        setGameUpdateInfo(info);
        if (info.needUpdate) {
          console.log("Game update found");
        } else {
          setIsInstalled(true);
          setIsUpToDate(true);
          setProgressPercent(100);
          setUpdateCounterText("");
        }
      } catch (error) {
        setErrorMessage(messageOf(error) ?? "Failed to check for game update");
        pageLogger.error("Error checking for game update: " + failureText(error));
      }
    } finally {
      setIsRefreshing(false);
    }
  }, []);

  // Once per mounted panel, also under the development double-mount.
  const refreshStarted = useRef(false);
  useEffect(() => {
    if (refreshStarted.current) return;
    refreshStarted.current = true;
    void refreshGameState();
  }, [refreshGameState]);

  const handleLaunch = async () => {
    setIsLaunching(true);
    setErrorMessage(null);
    console.log("Launching game");
    try {
      await launchGame();
      await delay(launchWaitMs);
    } catch (error) {
      setErrorMessage(messageOf(error) ?? "Failed to launch game");
    } finally {
      setIsLaunching(false);
    }
  };

  const handleFullDownload = async () => {
    setIsDownloading(true);
    setErrorMessage(null);
    setProgressPercent(0);
    setCurrentFileName(gameArchiveName);
    try {
      await downloadGameFile(gameArchiveName, setReceivedBytes, setTotalBytes, setProgressPercent, "archive");
      setIsDownloading(false);
      setIsVerifying(true);
      const verified = await verifyGameZip(gameConfig);
      setIsUpToDate(verified);
      setIsVerifying(false);
      if (!verified) {
        setErrorMessage("Zip file is invalid");
        return;
      }
      setIsExtracting(true);
      const extracted = await extractGameZip();
      setIsExtracting(false);
      if (!extracted) {
        setErrorMessage("Failed to extract zip file");
        return;
      }
      setIsInstalled(true);
    } catch (error) {
      setErrorMessage(messageOf(error) ?? "Failed to download game");
      pageLogger.error("Error downloading game: " + failureText(error));
    } finally {
      setIsDownloading(false);
      setIsVerifying(false);
      setIsExtracting(false);
      setCurrentFileName(null);
    }
  };

  const handleUpdate = async () => {
    setIsDownloading(true);
    setErrorMessage(null);
    setProgressPercent(0);
    const info = gameUpdateInfo;
    if (!info) {
      setErrorMessage("No game update data");
      setIsDownloading(false);
      return;
    }
    setUpdateCounterText("");
    let refreshAfterwards = true;
    try {
      const paths = info.updateFiles;
      for (let index = 0; index < paths.length; index++) {
        const path = paths[index];
        const name = fileNameOf(path);
        if (name === "") {
          setErrorMessage("Failed to get file name");
          refreshAfterwards = false;
          return;
        }
        checkManifestPath(path);
        setCurrentFileName(name);
        await createGameFileFolders(path);
        await downloadGameFile(path, setReceivedBytes, setTotalBytes, setProgressPercent, "gameFile");
        setUpdateCounterText(`${index + 1}/${paths.length}`);
      }
      // Still busy here: the button stays disabled until the new local manifest is written.
      await saveRemoteManifest(info);
    } catch (error) {
      // A refused path is the manifest's fault, not a message meant for the player.
      const message = error instanceof ManifestPathError ? undefined : messageOf(error);
      setErrorMessage(message ?? "Failed to update game");
      pageLogger.error("Error updating game: " + failureText(error));
    } finally {
      setIsDownloading(false);
      setCurrentFileName(null);
      if (refreshAfterwards) void refreshGameState();
    }
  };

  const handleClick = () => {
    if (isInstalled && isUpToDate) void handleLaunch();
    else if (isInstalled) void handleUpdate();
    else void handleFullDownload();
  };

  const isBusy = isDownloading || isVerifying || isExtracting || isLaunching || isRefreshing;
  const isWorkingOnArchive = isVerifying || isExtracting || isLaunching;

  let textUnderBar: string;
  if (isWorkingOnArchive) {
    textUnderBar = isLaunching ? "launching..." : isVerifying ? "verifying..." : "extracting...";
  } else if (isDownloading) {
    textUnderBar = `${currentFileName ?? ""} ${formatMegabytes(receivedBytes)}MB / ${formatMegabytes(totalBytes)}MB `;
  } else {
    textUnderBar = `${Math.round(progressPercent)}%`;
  }

  const barColours = hasError
    ? "from-[#ef4444] to-[#dc2626]"
    : "from-[rgb(114,124,122)] to-[rgb(21,159,123)]";
  const barAnimation = isWorkingOnArchive && !hasError ? " animate-progress" : "";

  return (
    <div className="w-full rounded-lg border border-white/10 bg-white/5 p-6 backdrop-blur-lg">
      <div className="grid grid-cols-12 items-center gap-4">
        <div className="col-span-9">
          <div className="mb-2 flex items-center justify-between">
            <span className="text-white">{getStatusText(flags)}</span>
            {updateCounterText !== "" && (
              <span className="mt-1 text-right text-sm text-white/50">{updateCounterText}</span>
            )}
            {hasError && <span className="text-sm text-[#ef4444]">{errorMessage}</span>}
          </div>
          <div className="h-3 overflow-hidden rounded-full bg-white/10">
            <div
              role="progressbar"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={progressPercent}
              className={`h-full rounded-full bg-gradient-to-r ${barColours} transition-all duration-300 ease-[cubic-bezier(0.4,0,0.2,1)]${barAnimation}`}
              style={{ width: `${progressPercent}%` }}
            />
          </div>
          {!hasError && (
            <div className="mt-1 text-right text-sm text-[rgb(21,159,123)]">{textUnderBar}</div>
          )}
        </div>
        <div className="col-span-3">
          <ActionButton onClick={handleClick} isdisabled={isBusy} text={getButtonText(flags)} />
        </div>
      </div>
    </div>
  );
}

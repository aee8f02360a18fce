// Keeps the launcher itself current: asks the update feed, asks the player, lets the host download,
// verify and install, and reports progress on the console only. Never fails: the player sees
// nothing when something goes wrong, and the next hourly run simply asks again.

import { checkUpdate, confirmDialog, relaunch, type UpdateEvent } from "../../lib/bridge";

function updateQuestion(version: string, releaseNotes: string | undefined): string {
  return (
    "A new version (" +
    version +
    ") is available. Would you like to update now?\n\nChanges: " +
    (releaseNotes ?? "")
  );
}

export async function checkForLauncherUpdate(): Promise<void> {
  try {
    const update = await checkUpdate();
    if (!update) {
      console.log("No updates available");
      return;
    }

    const accepted = await confirmDialog(updateQuestion(update.version, update.body), "Update Available");
    if (!accepted) {
      console.log("Update postponed by user");
      return;
    }

    let downloaded = 0;
    let total = 0;
    await update.downloadAndInstall((event: UpdateEvent) => {
      switch (event.event) {
        case "Started":
          total = event.data?.contentLength ?? 0;
          console.log("Started downloading " + total + " bytes");
          break;
        case "Progress": {
          downloaded += event.data?.chunkLength ?? 0;
          const percent = total > 0 ? Math.round((downloaded / total) * 100) : 0;
          console.log("Downloaded " + downloaded + " from " + total + " (" + percent + "%)");
          break;
        }
        case "Finished":
          console.log("Download finished");
          break;
      }
    });

    await confirmDialog("Update has been installed. The application will restart now.", "Update Complete");
    await relaunch();
  } catch (error) {
    console.error("Update check failed:", error);
  }
}

// The player's name and wallet address, written at every Play for the game to read.

import { BaseDirectory, fsMkdir, fsWriteFile } from "./bridge";
import { failureText, pageLogger } from "./page-logger";
import { gameFolder, gamesFolder, userDataFile } from "./paths";

export interface UserData {
  username: string;
  address: string;
}

const inAppLocalData = { baseDir: BaseDirectory.AppLocalData };

/** Always resolves: a failed save is logged, and Play goes on without it. */
export async function saveUserData(username: string, address: string): Promise<void> {
  // A recursive create of an existing folder succeeds, so these lines also show on later runs.
  try {
    await fsMkdir(gamesFolder, { ...inAppLocalData, recursive: true });
    console.log("games folder created");
  } catch (error) {
    console.error("Failed to create games folder:", error);
  }
  try {
    await fsMkdir(gameFolder, { ...inAppLocalData, recursive: true });
    console.log("torvirush folder created");
  } catch (error) {
    console.error("Failed to create torvirush folder:", error);
  }
  try {
    const userData: UserData = { username, address };
    const bytes = new TextEncoder().encode(JSON.stringify(userData));
    await fsWriteFile(userDataFile, bytes, inAppLocalData);
  } catch (error) {
    pageLogger.error("Failed to save user data: " + failureText(error));
    console.error("Failed to save user data", error);
  }
}

import { useEffect, useRef, useState } from "react";
import { asLauncherData, getLauncherData, isSuccess, type LauncherData } from "../../lib/api";

export interface LauncherDataState {
  /** The launcher data, or null until it arrived (and for good when it cannot be had). */
  launcherData: LauncherData | null;
  /** True once the request failed or the API refused: no data will come in this run. */
  unavailable: boolean;
}

/** Asks the API once, when the screen mounts; no retry and no refresh. */
export function useLauncherData(): LauncherDataState {
  const [state, setState] = useState<LauncherDataState>({ launcherData: null, unavailable: false });
  // Strict mode runs mount effects twice in development; the data are still read once.
  const requested = useRef(false);

  useEffect(() => {
    if (requested.current) return;
    requested.current = true;
    (async () => {
      try {
        const answer = await getLauncherData();
        const launcherData = isSuccess(answer) ? asLauncherData(answer.data) : null;
        if (launcherData) {
          console.log("gameState: ", launcherData.version);
          setState({ launcherData, unavailable: false });
        } else {
          setState({ launcherData: null, unavailable: true });
        }
      } catch (error) {
        console.error("Error fetching game config:", error);
        setState({ launcherData: null, unavailable: true });
      }
    })();
  }, []);

  return state;
}

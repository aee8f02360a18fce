import { useEffect, useState } from "react";
import backgroundImage from "../../assets/background-launcher.png";
import steamIcon from "../../assets/steam.svg";
import gameLogoImage from "../../assets/torvirush.png";
import xIcon from "../../assets/x.svg";
import { CloseButton } from "../../components/close-button";
import { openUrl } from "../../lib/bridge";
import { collectionPageUrl, socialPageUrl, storePageUrl, videoEmbedUrl } from "../../lib/settings";
import { GamePanel } from "../game-panel/game-panel";
import { checkForLauncherUpdate } from "../self-update/check-for-launcher-update";
import { openSeaIcon } from "./open-sea-icon";
import { useLauncherData } from "./use-launcher-data";

export const loadingDelayMs = 500;
export const launcherUpdateIntervalMs = 60 * 60 * 1000;

const glow = "drop-shadow-[0_0_10px_rgba(144,202,249,0.5)]";

function openLink(url: string): void {
  openUrl(url).catch((error) => console.error("Failed to open", url, error));
}

const openStorePage = () => openLink(storePageUrl);
const openSocialPage = () => openLink(socialPageUrl);
const openCollectionPage = () => openLink(collectionPageUrl);

// The update check runs from mount on, also while the launcher data are still loading or missing.
function useLauncherUpdateSchedule(): void {
  useEffect(() => {
    void checkForLauncherUpdate();
    const timer = setInterval(() => void checkForLauncherUpdate(), launcherUpdateIntervalMs);
    return () => clearInterval(timer);
  }, []);
}

function useLoadingDelay(hasData: boolean): boolean {
  const [isLoading, setIsLoading] = useState(true);
  useEffect(() => {
    if (!hasData) return;
    const timer = setTimeout(() => setIsLoading(false), loadingDelayMs);
    return () => clearTimeout(timer);
  }, [hasData]);
  return isLoading;
}

export function MainScreen() {
  const { launcherData, unavailable } = useLauncherData();
  const isLoading = useLoadingDelay(launcherData !== null);
  useLauncherUpdateSchedule();

  const background = (
    <div
      aria-hidden="true"
      className="fixed inset-0 bg-cover bg-fixed bg-center bg-no-repeat"
      style={{ backgroundImage: `url(${backgroundImage})` }}
    />
  );

  if (launcherData === null || isLoading) {
    return (
      <div className="relative min-h-screen bg-black text-white">
        {background}
        <div aria-hidden="true" className="fixed inset-0 bg-black/50" />
        {/* The frameless window has no other way out when the data will never come. */}
        {unavailable && <CloseButton />}
        <div className="fixed inset-0 flex flex-col items-center justify-center">
          <div className="mb-4 h-16 w-16 animate-spin rounded-full border-4 border-b-transparent border-l-transparent border-r-[#FCE327] border-t-[#FCE327]" />
          <p className="text-2xl font-bold text-white">Loading Launcher Data...</p>
        </div>
      </div>
    );
  }

  return (
    <div className="relative min-h-screen bg-black text-white">
      {background}
      <CloseButton />

      <div className="fixed right-0 top-12 z-10 flex animate-fadeInUp flex-col items-center p-4">
        <div className="mt-2 flex flex-col items-center">
          <img src={steamIcon} alt="Steam" onClick={openStorePage} className="mb-2 mr-2.5 h-[60px] w-auto cursor-pointer" />
          <img src={xIcon} alt="X" onClick={openSocialPage} className="mb-2 mr-2.5 h-[60px] w-auto cursor-pointer" />
          <img src={openSeaIcon} alt="OpenSea" onClick={openCollectionPage} className="mb-2 mr-2.5 h-[60px] w-auto cursor-pointer" />
        </div>
      </div>

      <div className="fixed left-14 top-20 flex animate-fadeInUp flex-col items-start">
        <div className="flex w-fit flex-col">
          <img src={gameLogoImage} alt="Torvi Rush" className={glow} />
          <h2 className={`mt-2 text-lg font-bold text-[#FCE327] ${glow}`}>
            {launcherData.version ? "Version " + launcherData.version : ""}
          </h2>
        </div>
        <div className="mb-3 mt-6 h-[200px] w-[300px] cursor-pointer overflow-hidden rounded-lg">
          <iframe
            src={videoEmbedUrl}
            title="YouTube video player"
            allow="accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture"
            allowFullScreen
            className="h-full w-full border-0"
          />
        </div>
      </div>

      <div className="fixed right-14 top-80 max-h-[400px] min-h-[200px] min-w-[300px] max-w-[400px] animate-fadeInUp overflow-y-auto rounded-lg border-l border-white/10 bg-black/70 backdrop-blur-sm">
        <div className="mx-auto w-fit border-b border-white/10">
          <h3 className={`my-4 text-lg font-bold text-[#FCE327] ${glow}`}>{launcherData.news_title}</h3>
          <p className="px-4 text-base font-semibold text-white">{launcherData.news_content}</p>
        </div>
      </div>

      <div className="fixed bottom-10 left-1/2 max-h-[100px] w-full max-w-[1200px] -translate-x-1/2">
        <GamePanel gameConfig={launcherData} />
      </div>
    </div>
  );
}

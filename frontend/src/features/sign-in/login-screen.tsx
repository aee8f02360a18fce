import { useEffect, useRef, useState, type ChangeEvent } from "react";
import abstractLogoImage from "../../assets/abstract-logo.svg";
import brandLogoImage from "../../assets/torvi.svg";
import { CloseButton } from "../../components/close-button";
import { getPlayer, isSuccess, registerPlayer } from "../../lib/api";
import { failureText, pageLogger } from "../../lib/page-logger";
import { explorerBaseUrl } from "../../lib/settings";
import { saveUserData } from "../../lib/user-data";
import { useWalletAccount } from "./use-wallet-account";
import { useWalletLogin } from "./use-wallet-login";

export interface LoginScreenProps {
  onOpenGame: () => void;
}

const roobert = "font-[family-name:var(--font-roobert)]";
const pillButton = `flex h-10 items-center justify-center gap-2 rounded-full text-sm text-white transition-colors duration-150 ${roobert}`;

export function LoginScreen({ onOpenGame }: LoginScreenProps) {
  // The sign-in button shows only while no wallet is connected, so the attempt is recorded when
  // the wallet first reports the address it signed in with.
  const signInPending = useRef(false);
  const { address, status } = useWalletAccount();
  const { login, logout } = useWalletLogin((failure) => {
    signInPending.current = false;
    pageLogger.error("Failed to login: " + failureText(failure));
  });

  const [username, setUsername] = useState("");
  const [isRegistered, setIsRegistered] = useState(false);
  const [isLoadingPlayer, setIsLoadingPlayer] = useState(false);
  const [errorMessage, setErrorMessage] = useState<string | null>(null);

  useEffect(() => {
    if (!address) return;
    if (signInPending.current) {
      signInPending.current = false;
      pageLogger.info("Logging in with address " + address);
    }

    // Lookups are not cancelled: when the address changes mid-way, the later answer decides.
    setIsLoadingPlayer(true);
    setErrorMessage(null);
    setIsRegistered(false);
    setUsername("");
    (async () => {
      try {
        const answer = await getPlayer(address);
        if (isSuccess(answer)) {
          setIsRegistered(true);
          setUsername(answer.data?.username ?? "");
        } else {
          setErrorMessage(answer.message ?? null);
        }
      } catch {
        setErrorMessage("Failed to fetch player data");
      } finally {
        setIsLoadingPlayer(false);
      }
    })();
  }, [address]);

  const handleSignIn = () => {
    signInPending.current = true;
    try {
      login();
    } catch (error) {
      signInPending.current = false;
      pageLogger.error("Failed to login: " + failureText(error));
    }
  };

  const handleSaveUsername = async () => {
    if (!address || !username) return;
    setErrorMessage(null);
    try {
      const answer = await registerPlayer({ username, address });
      if (isSuccess(answer)) {
        setIsRegistered(true);
      } else {
        setErrorMessage(answer.message ?? null);
      }
    } catch {
      setErrorMessage("Failed to create user");
    }
  };

  const handlePlay = async () => {
    if (!address || !username) return;
    await saveUserData(username, address);
    onOpenGame();
  };

  const handleDisconnect = () => {
    logout();
    setUsername("");
  };

  return (
    <div className="relative flex min-h-screen items-center justify-center overflow-hidden bg-black p-20 font-[family-name:var(--font-avenue-mono)]">
      <div
        aria-hidden="true"
        className="absolute inset-0 bg-[linear-gradient(to_right,#0f0f0f_1px,transparent_1px),linear-gradient(to_bottom,#0f0f0f_1px,transparent_1px)] bg-[size:4rem_4rem] [mask-image:radial-gradient(ellipse_80%_50%_at_50%_0%,#000_70%,transparent_110%)]"
      />
      <div
        aria-hidden="true"
        className="absolute left-0 right-0 top-0 h-[70vh] bg-gradient-to-b from-[#00ff00] to-transparent opacity-[0.15] blur-[100px]"
      />
      <div
        aria-hidden="true"
        className="absolute bottom-0 right-0 h-1/2 w-1/2 bg-gradient-to-tl from-[#00ff00] to-transparent opacity-10 blur-[64px]"
      />

      <CloseButton />

      <div className="relative z-10 flex w-full flex-col items-center gap-8">
        <img src={brandLogoImage} alt="Torvi logo" width={240} height={32} className="h-[32px] w-[240px]" />

        {status === "connected" ? (
          <div className="w-full max-w-sm rounded-lg border border-white/10 bg-white/5 p-6 shadow-lg backdrop-blur-sm">
            <div className="flex flex-col items-center gap-4">
              <div className="text-center">
                <p className={`mb-1 text-base font-medium text-white ${roobert}`}>Connected to Abstract Global Wallet</p>
                <p className="break-all font-mono text-xs text-[#9ca3af]">{address}</p>
                {isLoadingPlayer && <p className="mt-2 text-sm text-[#facc15]">Loading player data...</p>}
                <a
                  href={`${explorerBaseUrl}/address/${address}`}
                  target="_blank"
                  rel="noopener noreferrer"
                  className={`block text-base font-medium text-white no-underline ${roobert}`}
                >
                  View on Explorer
                </a>
                {errorMessage && <p className="mt-2 text-sm text-[#f87171]">{errorMessage}</p>}
                {isRegistered && (
                  <p className="mt-2 text-sm text-[#4ade80]">{"Welcome back " + username + ". Let's play!"}</p>
                )}
              </div>

              {!isRegistered && (
                <div className="flex w-full flex-col gap-2">
                  <input
                    type="text"
                    placeholder="Enter username"
                    onChange={(event: ChangeEvent<HTMLInputElement>) => setUsername(event.target.value)}
                    className="h-10 w-full rounded-lg border border-white/20 bg-white/10 px-4 text-white focus:border-white/40 focus:outline-none"
                  />
                  <button
                    type="button"
                    onClick={handleSaveUsername}
                    className={`${pillButton} w-full bg-gradient-to-r from-[#60a5fa] to-[#2563eb] px-5 hover:from-[#3b82f6] hover:to-[#1d4ed8]`}
                  >
                    Save Username
                  </button>
                </div>
              )}

              <div className="flex w-full gap-2">
                <button
                  type="button"
                  onClick={handleDisconnect}
                  className={`${pillButton} flex-1 border border-white/20 bg-white/10 hover:bg-white/20`}
                >
                  <svg className="h-4 w-4" viewBox="0 0 24 24" fill="none" stroke="currentColor" aria-hidden="true">
                    <path
                      strokeLinecap="round"
                      strokeLinejoin="round"
                      strokeWidth={2}
                      d="M17 16l4-4m0 0l-4-4m4 4H7m6 4v1a3 3 0 01-3 3H6a3 3 0 01-3-3V7a3 3 0 013-3h4a3 3 0 013 3v1"
                    />
                  </svg>
                  Disconnect
                </button>
                {isRegistered && (
                  <button
                    type="button"
                    onClick={handlePlay}
                    disabled={!username}
                    className={`${pillButton} flex-1 bg-gradient-to-r from-[#4ade80] to-[#16a34a] hover:from-[#22c55e] hover:to-[#15803d] disabled:cursor-not-allowed disabled:from-[#6b7280] disabled:to-[#6b7280] disabled:opacity-50`}
                  >
                    <svg className="h-4 w-4" viewBox="0 0 24 24" fill="none" stroke="currentColor" aria-hidden="true">
                      <path strokeLinecap="round" strokeLinejoin="round" strokeWidth={2} d="M13 10V3L4 14h7v7l9-11h-7z" />
                    </svg>
                    Play
                  </button>
                )}
              </div>
            </div>
          </div>
        ) : status === "connecting" || status === "reconnecting" ? (
          <div id="loading-spinner-container" className="flex h-10 w-10 items-center justify-center">
            <div id="loading-spinner" className="animate-spin">
              <img src={abstractLogoImage} alt="Loading" width={24} height={24} className="h-6 w-6" />
            </div>
          </div>
        ) : (
          <button
            type="button"
            onClick={handleSignIn}
            className={`flex h-12 items-center gap-2 rounded-full bg-[#FCFEFE] px-5 text-base text-black transition-colors duration-150 hover:bg-[#383838] hover:text-white dark:hover:bg-[#e0e0e0] dark:hover:text-black ${roobert}`}
          >
            <img src={abstractLogoImage} alt="abstract-logo" width={20} height={20} className="h-5 w-5 brightness-0" />
            Sign in with Abstract
          </button>
        )}
      </div>
    </div>
  );
}

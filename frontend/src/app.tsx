import { useEffect, useState } from "react";
import { LoginScreen } from "./features/sign-in/login-screen";
import { MainScreen } from "./features/main-screen/main-screen";
import { WalletProvider } from "./wallet-provider";

export type Screen = "login" | "game";

// A launcher window, not a web page: a right click anywhere opens no browser menu.
function useNoContextMenu(): void {
  useEffect(() => {
    const cancel = (event: Event) => event.preventDefault();
    document.addEventListener("contextmenu", cancel);
    return () => document.removeEventListener("contextmenu", cancel);
  }, []);
}

export function App() {
  const [screen, setScreen] = useState<Screen>("login");
  useNoContextMenu();

  return (
    <WalletProvider>
      {screen === "login" ? <LoginScreen onOpenGame={() => setScreen("game")} /> : <MainScreen />}
    </WalletProvider>
  );
}

import { Component, useEffect, useState, type ReactNode } from "react";
import { CloseButton } from "./components/close-button";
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

// The window has no frame: should a screen ever fail to render, the close button is still the
// player's way out, instead of an empty window.
class RenderFailureBoundary extends Component<{ children: ReactNode }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  componentDidCatch(error: unknown): void {
    console.error("The page failed to render", error);
  }

  render() {
    return this.state.failed ? <CloseButton /> : this.props.children;
  }
}

export function App() {
  const [screen, setScreen] = useState<Screen>("login");
  useNoContextMenu();

  return (
    <RenderFailureBoundary>
      <WalletProvider>
        {screen === "login" ? <LoginScreen onOpenGame={() => setScreen("game")} /> : <MainScreen />}
      </WalletProvider>
    </RenderFailureBoundary>
  );
}

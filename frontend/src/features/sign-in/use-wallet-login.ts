import { useCallback } from "react";
import { useConnect, useDisconnect } from "wagmi";

/** The Abstract Global Wallet connector, as the wallet kit's provider registers it. */
export const abstractConnectorId = "xyz.abs.privy";

export interface WalletLogin {
  /** Starts the connection without waiting; throws "Abstract connector not found" without one. */
  login: () => void;
  logout: () => void;
}

// The outcome of a login shows in the account's status and address: the connection runs in the
// login provider's own window, and a refusal there ends in "disconnected". A connection that
// fails (the provider unreachable, the window closed, a refusal) is also handed to
// `onConnectFailed`, so that a player's log can say why sign-in did not start.
export function useWalletLogin(onConnectFailed: (failure: Error) => void): WalletLogin {
  const { connect, connectors } = useConnect({ mutation: { onError: (failure) => onConnectFailed(failure) } });
  const { disconnect } = useDisconnect();

  const login = useCallback(() => {
    const connector = connectors.find((candidate) => candidate.id === abstractConnectorId);
    if (!connector) throw new Error("Abstract connector not found");
    connect({ connector });
  }, [connect, connectors]);

  const logout = useCallback(() => disconnect(), [disconnect]);

  return { login, logout };
}

import { useLoginWithAbstract } from "@abstract-foundation/agw-react";

export interface WalletLogin {
  /** Starts the connection without waiting; throws "Abstract connector not found" without one. */
  login: () => void;
  logout: () => void;
}

// The outcome of a login shows only in the account's status and address: the connection runs in
// the login provider's own window, and a refusal there simply ends in "disconnected".
export function useWalletLogin(): WalletLogin {
  const { login, logout } = useLoginWithAbstract();
  return { login, logout };
}

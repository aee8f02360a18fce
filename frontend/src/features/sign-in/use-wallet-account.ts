import { useAccount } from "wagmi";

export type WalletStatus = "connected" | "connecting" | "reconnecting" | "disconnected";

export interface WalletAccount {
  address: string | undefined;
  status: WalletStatus;
}

/** The connected wallet's address (undefined while none) and the connection status. */
export function useWalletAccount(): WalletAccount {
  const { address, status } = useAccount();
  return { address, status };
}

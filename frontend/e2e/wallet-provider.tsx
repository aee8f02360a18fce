// The wallet provider of the test-only page: the real wallet library with its mock connector,
// carrying the Abstract Global Wallet connector's id so that the page's own login finds it, and a
// fixed address. Nothing is remembered between runs (memory storage, no reconnect at mount), so
// every start of the launcher begins signed out, as a first start does.

import type { ReactNode } from "react";
import { makeTestWalletConfig, TestWallet } from "../src/test/test-wallet";

const config = makeTestWalletConfig();

export function WalletProvider({ children }: { children: ReactNode }) {
  return <TestWallet config={config}>{children}</TestWallet>;
}

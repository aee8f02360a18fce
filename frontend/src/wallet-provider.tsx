// The wallet library's set-up for the whole page: the Abstract main network only, and the
// Abstract Global Wallet as the only connector (the kit's provider offers nothing else).

import { AbstractWalletProvider } from "@abstract-foundation/agw-react";
import { QueryClient } from "@tanstack/react-query";
import type { ReactNode } from "react";
import { abstract } from "viem/chains";

// One client for the page's life: a new one per render would drop the library's cached state.
const queryClient = new QueryClient();

export function WalletProvider({ children }: { children: ReactNode }) {
  return (
    <AbstractWalletProvider chain={abstract} queryClient={queryClient}>
      {children}
    </AbstractWalletProvider>
  );
}

// A wallet library set-up for tests: the real library with its mock connector, dressed as the
// Abstract Global Wallet connector so the page's own login finds it. `connectGate` holds a
// connection in "connecting" until the test lets it go; `rejectConnect` makes the wallet refuse.

import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { useState, type ReactNode } from "react";
import { abstract } from "viem/chains";
import { createConfig, createConnector, createStorage, http, WagmiProvider } from "wagmi";
import { mock } from "wagmi/connectors";

export const testWalletAddress = "0x95222290DD7278Aa3Ddd389Cc1E1d165CC4BAfe5";

export interface TestWalletOptions {
  connectGate?: Promise<void>;
  rejectConnect?: boolean;
  /** Another id than the Abstract connector's: the page then finds no connector to log in with. */
  connectorId?: string;
}

export function makeTestWalletConfig(options: TestWalletOptions = {}) {
  const base = mock({
    accounts: [testWalletAddress],
    features: { connectError: options.rejectConnect ?? false },
  });
  const abstractLike = createConnector((config) => {
    const connector = base(config);
    return {
      ...connector,
      id: options.connectorId ?? "xyz.abs.privy",
      name: "Abstract",
      async connect(parameters) {
        await options.connectGate;
        return connector.connect(parameters);
      },
    } as typeof connector;
  });
  const memory = new Map<string, string>();
  return createConfig({
    chains: [abstract],
    connectors: [abstractLike],
    transports: { [abstract.id]: http("http://127.0.0.1:1/unused") },
    storage: createStorage({
      storage: {
        getItem: (key) => memory.get(key) ?? null,
        setItem: (key, value) => void memory.set(key, value),
        removeItem: (key) => void memory.delete(key),
      },
    }),
    multiInjectedProviderDiscovery: false,
  });
}

export function TestWallet({
  config,
  children,
}: {
  config: ReturnType<typeof makeTestWalletConfig>;
  children: ReactNode;
}) {
  const [queryClient] = useState(() => new QueryClient({ defaultOptions: { queries: { retry: false } } }));
  return (
    <WagmiProvider config={config} reconnectOnMount={false}>
      <QueryClientProvider client={queryClient}>{children}</QueryClientProvider>
    </WagmiProvider>
  );
}

// The test-only page for the end-to-end tier: the product's page built unchanged, except that the
// wallet provider is swapped for one with wagmi's mock connector and a harness module reports the
// screen to the log file. It goes to its own folder, so the product's dist/ is never touched.
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { mergeConfig, type Plugin } from "vite";
import productConfig from "../vite.config";

const here = dirname(fileURLToPath(import.meta.url));
const frontend = resolve(here, "..");
const productWalletProvider = resolve(frontend, "src/wallet-provider.tsx");
const testWalletProvider = resolve(here, "wallet-provider.tsx");

// Swaps a module by what it resolves to, not by how it is spelled, so every importer of the
// product's wallet provider gets the test one and no other module is caught by a look-alike name.
function swapWalletProvider(): Plugin {
  return {
    name: "torvi-e2e-wallet-provider",
    enforce: "pre",
    async resolveId(source, importer, options) {
      if (!source.includes("wallet-provider")) return null;
      const resolved = await this.resolve(source, importer, { ...options, skipSelf: true });
      if (resolved && resolved.id === productWalletProvider) return testWalletProvider;
      return null;
    },
  };
}

// The harness rides in the page's own entry chunk as a second module script, before the page's.
function addHarness(): Plugin {
  return {
    name: "torvi-e2e-harness",
    transformIndexHtml: {
      order: "pre",
      handler: () => [
        { tag: "script", attrs: { type: "module", src: "/e2e/harness.ts" }, injectTo: "head-prepend" },
      ],
    },
  };
}

export default mergeConfig(productConfig, {
  root: frontend,
  plugins: [swapWalletProvider(), addHarness()],
  build: {
    outDir: resolve(frontend, "dist-e2e"),
    emptyOutDir: true,
  },
});

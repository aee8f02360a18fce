/// <reference types="vitest/config" />
import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

const here = dirname(fileURLToPath(import.meta.url));

// One settings file serves the host build and the page; TORVI_SETTINGS_FILE lets a build or a
// test point both at another set of addresses.
const requiredKeys = [
  "apiHost",
  "contentBaseUrl",
  "storePageUrl",
  "socialPageUrl",
  "collectionPageUrl",
  "videoEmbedUrl",
  "explorerBaseUrl",
] as const;

function loadSettings(): Record<string, unknown> {
  const file = process.env.TORVI_SETTINGS_FILE ?? resolve(here, "../settings/build-settings.json");
  let parsed: unknown;
  try {
    parsed = JSON.parse(readFileSync(file, "utf8"));
  } catch (error) {
    throw new Error(`Cannot read the build settings from ${file}: ${String(error)}`);
  }
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) {
    throw new Error(`The build settings in ${file} are not a JSON object`);
  }
  const settings = parsed as Record<string, unknown>;
  for (const key of requiredKeys) {
    if (typeof settings[key] !== "string" || settings[key] === "") {
      throw new Error(`The build settings in ${file} lack the text "${key}"`);
    }
  }
  if (!(settings.contentBaseUrl as string).endsWith("/")) {
    throw new Error(`"contentBaseUrl" in ${file} must end with "/"`);
  }
  return settings;
}

export default defineConfig({
  define: {
    __TORVI_SETTINGS__: JSON.stringify(loadSettings()),
  },
  esbuild: {
    jsx: "automatic",
  },
  build: {
    // The host embeds dist/ as it is: no source maps, and every picture a file of its own except
    // the tiny sign-in logo, which travels inside the bundle as a data address.
    sourcemap: false,
    assetsInlineLimit: (file) => file.endsWith("/abstract-logo.svg"),
    // The wallet libraries make one large bundle; that is expected, not a warning.
    chunkSizeWarningLimit: 1024,
    rollupOptions: {
      onwarn(warning, warn) {
        // Library files carry framework directives and comment hints that a plain bundle ignores.
        const fromLibrary = warning.id?.includes("/node_modules/") ?? false;
        if (fromLibrary && (warning.code === "MODULE_LEVEL_DIRECTIVE" || warning.code === "INVALID_ANNOTATION")) return;
        warn(warning);
      },
    },
  },
  test: {
    environment: "jsdom",
    globals: false,
    setupFiles: ["./src/test/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}"],
    restoreMocks: true,
  },
});

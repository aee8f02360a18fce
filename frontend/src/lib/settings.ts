// Addresses the page talks to. They come from the one build-settings file that the host build
// reads too, injected at build time (see vite.config.ts), so no address is written twice.

export interface BuildSettings {
  makerDomain: string;
  apiHost: string;
  contentBaseUrl: string;
  storePageUrl: string;
  socialPageUrl: string;
  collectionPageUrl: string;
  videoEmbedUrl: string;
  explorerBaseUrl: string;
  [key: string]: unknown;
}

declare const __TORVI_SETTINGS__: BuildSettings;

export const buildSettings: Readonly<BuildSettings> = __TORVI_SETTINGS__;

/** The maker's web API, always over https. */
export const apiBaseUrl = "https://" + buildSettings.apiHost;
/** Root of the content server, ending in "/". */
export const contentBaseUrl = buildSettings.contentBaseUrl;
export const storePageUrl = buildSettings.storePageUrl;
export const socialPageUrl = buildSettings.socialPageUrl;
export const collectionPageUrl = buildSettings.collectionPageUrl;
export const videoEmbedUrl = buildSettings.videoEmbedUrl;
export const explorerBaseUrl = buildSettings.explorerBaseUrl;

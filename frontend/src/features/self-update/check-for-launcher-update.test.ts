import { describe, expect, it, vi } from "vitest";
import { installMockBridge, type MockBridge } from "../../test/mock-bridge";
import { checkForLauncherUpdate } from "./check-for-launcher-update";

const offered = {
  rid: 9,
  available: true,
  currentVersion: "1.1.1",
  version: "1.2.0",
  date: "2025-02-01T00:00:00Z",
  body: "Faster downloads",
  rawJson: {},
};

function consoleLines() {
  const lines: string[] = [];
  const record = (...parts: unknown[]) => void lines.push(parts.map(String).join(" "));
  vi.spyOn(console, "log").mockImplementation(record);
  vi.spyOn(console, "error").mockImplementation(record);
  return lines;
}

function bridgeWithUpdate(events: unknown[], confirmAnswers: boolean[] = [true, true]): MockBridge {
  const answers = [...confirmAnswers];
  const bridge = installMockBridge({
    "plugin:updater|check": () => offered,
    "plugin:dialog|confirm": () => answers.shift(),
    "plugin:updater|download_and_install": ({ onEvent }) => {
      for (const event of events) bridge.emit(onEvent, event);
      return null;
    },
    "plugin:process|restart": () => null,
  });
  return bridge;
}

describe("checkForLauncherUpdate", () => {
  it("says so when there is no update and shows nothing", async () => {
    const lines = consoleLines();
    const bridge = installMockBridge({ "plugin:updater|check": () => null });
    await checkForLauncherUpdate();
    expect(lines).toEqual(["No updates available"]);
    expect(bridge.callsOf("plugin:dialog|confirm")).toEqual([]);
  });

  it("asks, downloads with progress on the console, confirms the install and asks for a restart", async () => {
    const lines = consoleLines();
    const bridge = bridgeWithUpdate([
      { event: "Started", data: { contentLength: 8 } },
      { event: "Progress", data: { chunkLength: 1 } },
      { event: "Progress", data: { chunkLength: 3 } },
      { event: "Progress", data: { chunkLength: 4 } },
      { event: "Finished" },
    ]);

    await checkForLauncherUpdate();

    expect(bridge.callsOf("plugin:dialog|confirm")).toEqual([
      {
        title: "Update Available",
        message: "A new version (1.2.0) is available. Would you like to update now?\n\nChanges: Faster downloads",
      },
      { title: "Update Complete", message: "Update has been installed. The application will restart now." },
    ]);
    expect(bridge.callsOf("plugin:updater|download_and_install")[0].rid).toBe(9);
    // 1/8 is 12.5 %: a half is rounded up.
    expect(lines).toEqual([
      "Started downloading 8 bytes",
      "Downloaded 1 from 8 (13%)",
      "Downloaded 4 from 8 (50%)",
      "Downloaded 8 from 8 (100%)",
      "Download finished",
    ]);
    expect(bridge.callsOf("plugin:process|restart")).toEqual([{}]);
    const order = bridge.invoke.mock.calls.map((call) => call[0]);
    expect(order).toEqual([
      "plugin:updater|check",
      "plugin:dialog|confirm",
      "plugin:updater|download_and_install",
      "plugin:dialog|confirm",
      "plugin:process|restart",
    ]);
  });

  it("counts a missing length as 0 and then reports 0 % for every piece", async () => {
    const lines = consoleLines();
    bridgeWithUpdate([
      { event: "Started", data: {} },
      { event: "Progress", data: { chunkLength: 500 } },
      { event: "Progress", data: { chunkLength: 700 } },
      { event: "Finished" },
    ]);
    await checkForLauncherUpdate();
    expect(lines).toEqual([
      "Started downloading 0 bytes",
      "Downloaded 500 from 0 (0%)",
      "Downloaded 1200 from 0 (0%)",
      "Download finished",
    ]);
  });

  it("writes nothing after 'Changes: ' when the update has no release notes", async () => {
    consoleLines();
    const bridge = installMockBridge({
      "plugin:updater|check": () => ({ ...offered, body: undefined }),
      "plugin:dialog|confirm": () => false,
    });
    await checkForLauncherUpdate();
    expect(bridge.callsOf("plugin:dialog|confirm")[0].message).toBe(
      "A new version (1.2.0) is available. Would you like to update now?\n\nChanges: ",
    );
  });

  it("stops at Cancel without downloading", async () => {
    const lines = consoleLines();
    const bridge = bridgeWithUpdate([], [false]);
    await checkForLauncherUpdate();
    expect(lines).toEqual(["Update postponed by user"]);
    expect(bridge.callsOf("plugin:updater|download_and_install")).toEqual([]);
  });

  it.each([
    { step: "plugin:updater|check", failure: "Could not fetch a valid release JSON from the remote" },
    { step: "plugin:dialog|confirm", failure: "dialog failed" },
    { step: "plugin:updater|download_and_install", failure: "signature verification failed" },
    { step: "plugin:process|restart", failure: "Command plugin:process|restart not allowed by ACL" },
  ])("catches a failure of $step and reports it on the console only", async ({ step, failure }) => {
    const lines = consoleLines();
    const bridge = bridgeWithUpdate([{ event: "Finished" }]);
    bridge.handlers[step] = () => {
      throw failure;
    };
    await expect(checkForLauncherUpdate()).resolves.toBeUndefined();
    expect(lines.at(-1)).toBe("Update check failed: " + failure);
    expect(bridge.callsOf("log_to_file")).toEqual([]);
  });
});

import { describe, expect, it, vi } from "vitest";
import { installMockBridge } from "../test/mock-bridge";
import { saveUserData } from "./user-data";

const decode = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

describe("saveUserData", () => {
  it("creates both folders, then writes compact JSON with username before address", async () => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    const bridge = installMockBridge({ "plugin:fs|mkdir": () => null, "plugin:fs|write_file": () => null });

    await saveUserData("Ann \"the\" Ünicode", "0xAbC");

    expect(bridge.invoke.mock.calls.map((call) => call[0])).toEqual([
      "plugin:fs|mkdir",
      "plugin:fs|mkdir",
      "plugin:fs|write_file",
    ]);
    expect(bridge.callsOf("plugin:fs|mkdir")).toStrictEqual([
      { path: "games", options: { baseDir: 15, recursive: true } },
      { path: "games/torvirush", options: { baseDir: 15, recursive: true } },
    ]);
    const [, body, options] = bridge.invoke.mock.calls[2];
    expect(decode(body as Uint8Array)).toBe('{"username":"Ann \\"the\\" Ünicode","address":"0xAbC"}');
    expect(options).toStrictEqual({
      headers: { path: encodeURIComponent("games/torvirush/userData.json"), options: '{"baseDir":15}' },
    });
    expect(console.log).toHaveBeenCalledWith("games folder created");
    expect(console.log).toHaveBeenCalledWith("torvirush folder created");
  });

  it("goes on past failed folder creation and still writes", async () => {
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
    const bridge = installMockBridge({
      "plugin:fs|mkdir": () => {
        throw "denied";
      },
      "plugin:fs|write_file": () => null,
    });
    await saveUserData("a", "0x1");
    expect(consoleError).toHaveBeenCalledWith("Failed to create games folder:", "denied");
    expect(consoleError).toHaveBeenCalledWith("Failed to create torvirush folder:", "denied");
    expect(bridge.callsOf("plugin:fs|write_file")).toHaveLength(1);
  });

  it("logs a failed write to the host log and the console, and still resolves", async () => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
    const bridge = installMockBridge({
      "plugin:fs|mkdir": () => null,
      "plugin:fs|write_file": () => {
        throw "Read-only file system (os error 30)";
      },
      log_to_file: () => null,
    });

    await expect(saveUserData("a", "0x1")).resolves.toBeUndefined();

    expect(bridge.callsOf("log_to_file")).toStrictEqual([
      { level: "error", message: "Failed to save user data: Read-only file system (os error 30)" },
    ]);
    expect(consoleError).toHaveBeenCalledWith("Failed to save user data", "Read-only file system (os error 30)");
  });
});

import { describe, expect, it, vi } from "vitest";
import { installMockBridge } from "../test/mock-bridge";
import { failureText, pageLogger } from "./page-logger";

describe("pageLogger", () => {
  it.each(["error", "warn", "info", "debug"] as const)(
    "%s writes the console first, then the host log without waiting for it",
    (level) => {
      const order: string[] = [];
      const consoleSpy = vi.spyOn(console, level).mockImplementation(() => order.push("console"));
      // The host never answers: a logger that waited would never return.
      const bridge = installMockBridge({
        log_to_file: () => {
          order.push("host");
          return new Promise(() => {});
        },
      });

      const result = pageLogger[level]("Logging in with address 0xabc");

      expect(result).toBeUndefined();
      expect(consoleSpy).toHaveBeenCalledWith("Logging in with address 0xabc");
      expect(bridge.callsOf("log_to_file")).toStrictEqual([{ level, message: "Logging in with address 0xabc" }]);
      expect(order).toEqual(["console", "host"]);
    },
  );

  it("ignores a failed host log: no rejection escapes", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const unhandled = vi.fn();
    process.on("unhandledRejection", unhandled);
    try {
      installMockBridge({
        log_to_file: () => {
          throw "Command log_to_file not allowed by ACL";
        },
      });
      expect(() => pageLogger.error("x")).not.toThrow();
      // And without any host at all.
      delete window.__TORVI_BRIDGE__;
      expect(() => pageLogger.info("y")).not.toThrow();
      await new Promise((resolve) => setTimeout(resolve, 20));
      expect(unhandled).not.toHaveBeenCalled();
    } finally {
      process.off("unhandledRejection", unhandled);
    }
  });
});

describe("failureText", () => {
  it.each([
    { failure: new Error("boom"), text: "Error: boom" },
    { failure: new TypeError("bad"), text: "TypeError: bad" },
    { failure: "Failed to delete file: gone (os error 2)", text: "Failed to delete file: gone (os error 2)" },
  ])("$text", ({ failure, text }) => {
    expect(failureText(failure)).toBe(text);
  });
});

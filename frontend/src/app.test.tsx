import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { App } from "./app";
import { installMockBridge, serveHttp } from "./test/mock-bridge";
import { makeTestWalletConfig, TestWallet } from "./test/test-wallet";

const renderFault = vi.hoisted(() => ({ active: false }));

// The real wallet kit talks to its login service at once; tests use the library's mock wallet.
vi.mock("./wallet-provider", () => ({
  WalletProvider: ({ children }: { children: ReactNode }) => {
    if (renderFault.active) throw new Error("render failed");
    return <TestWallet config={makeTestWalletConfig()}>{children}</TestWallet>;
  },
}));

describe("App", () => {
  it("cancels the context menu anywhere, text fields included, only while mounted", () => {
    installMockBridge();
    const { unmount } = render(<App />);
    const field = document.createElement("input");
    document.body.append(field);

    // fireEvent answers false when a listener cancelled the default action.
    expect(fireEvent.contextMenu(document.body)).toBe(false);
    expect(fireEvent.contextMenu(field)).toBe(false);
    expect(fireEvent.contextMenu(screen.getByRole("button", { name: /Sign in with Abstract/ }))).toBe(false);

    unmount();
    expect(fireEvent.contextMenu(field)).toBe(true);
    field.remove();
  });

  it("keeps the close button when rendering fails", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const bridge = installMockBridge({ "plugin:window|close": () => null });
    // The development build re-throws the failure as an error event; it is expected here.
    const expected = (event: Event) => event.preventDefault();
    window.addEventListener("error", expected);
    renderFault.active = true;
    try {
      render(<App />);
    } finally {
      renderFault.active = false;
      window.removeEventListener("error", expected);
    }

    expect(screen.queryByRole("button", { name: /Sign in with Abstract/ })).not.toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "close" }));
    expect(bridge.callsOf("plugin:window|close")).toEqual([{ label: "main" }]);
  });

  it("goes from the sign-in screen to the main screen at Play, for good", async () => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    vi.spyOn(console, "info").mockImplementation(() => {});
    const bridge = installMockBridge({
      log_to_file: () => null,
      "plugin:fs|mkdir": () => null,
      "plugin:fs|write_file": () => null,
      "plugin:updater|check": () => null,
    });
    // The player is known; the launcher data never come, so the main screen stays loading.
    serveHttp(bridge, (request) =>
      request.url.includes("/v1/players/")
        ? { body: JSON.stringify({ status: "00", data: { username: "ann" } }) }
        : new Promise(() => {}),
    );
    const user = userEvent.setup();
    render(<App />);

    expect(bridge.callsOf("plugin:updater|check")).toEqual([]);
    await user.click(screen.getByRole("button", { name: /Sign in with Abstract/ }));
    await user.click(await screen.findByRole("button", { name: "Play" }));

    expect(await screen.findByText("Loading Launcher Data...")).toBeInTheDocument();
    expect(screen.queryByText("Connected to Abstract Global Wallet")).not.toBeInTheDocument();
    // The update checks begin with the main screen, never on the sign-in screen.
    expect(bridge.callsOf("plugin:updater|check")).toHaveLength(1);
  });
});

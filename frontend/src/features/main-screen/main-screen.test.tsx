import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { apiBaseUrl, collectionPageUrl, socialPageUrl, storePageUrl, videoEmbedUrl } from "../../lib/settings";
import { installMockBridge, serveHttp, type MockHttpAnswer } from "../../test/mock-bridge";
import { launcherUpdateIntervalMs, loadingDelayMs, MainScreen } from "./main-screen";

const launcherData = {
  version: "1.2.0",
  news_title: "Season two",
  news_content: "<b>New</b> tracks & <script>alert(1)</script>",
  zip_hash: "0".repeat(64),
};

const ok = (value: unknown): MockHttpAnswer => ({ status: 200, body: JSON.stringify(value) });

function setup(answer: () => MockHttpAnswer | Promise<MockHttpAnswer>) {
  const bridge = installMockBridge({
    "plugin:updater|check": () => null,
    "plugin:opener|open_url": () => null,
    "plugin:window|close": () => null,
    // The game panel below asks whether the game is installed: it is not.
    "plugin:fs|exists": () => false,
    log_to_file: () => null,
  });
  const requests = serveHttp(bridge, answer);
  render(<MainScreen />);
  return { bridge, requests };
}

// Moves the clock on in small steps, letting React apply each update as it happens, so a timer
// that an update starts is started at the moment of that update, as in the page.
async function elapse(ms: number, step = Math.max(1, Math.min(ms, 10))) {
  if (ms === 0) return act(() => vi.advanceTimersByTimeAsync(0));
  for (let done = 0; done < ms; done += step) {
    await act(() => vi.advanceTimersByTimeAsync(Math.min(step, ms - done)));
  }
}

// The answer comes within the first step; the delay runs from there.
const untilMainView = () => elapse(loadingDelayMs + 10);

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
});

describe("MainScreen", () => {
  it("asks for the launcher data once and keeps the loading view 500 ms after a 100 ms answer", async () => {
    const { requests } = setup(
      () => new Promise((resolve) => setTimeout(() => resolve(ok({ status: "00", data: launcherData })), 100)),
    );
    expect(loadingDelayMs).toBe(500);
    expect(screen.getByText("Loading Launcher Data...")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "close" })).not.toBeInTheDocument();

    await elapse(599, 1);
    expect(screen.getByText("Loading Launcher Data...")).toBeInTheDocument();
    expect(screen.queryByRole("heading", { name: "Version 1.2.0" })).not.toBeInTheDocument();

    await elapse(1);
    expect(screen.queryByText("Loading Launcher Data...")).not.toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Version 1.2.0" })).toBeInTheDocument();
    expect(console.log).toHaveBeenCalledWith("gameState: ", "1.2.0");

    await act(() => vi.advanceTimersByTimeAsync(launcherUpdateIntervalMs));
    expect(requests).toEqual([{ method: "GET", url: apiBaseUrl + "/v1/launcher-data", headers: {}, body: null }]);
  });

  it("shows the main view: logo, news as plain text, video frame, links and the close button", async () => {
    const { bridge } = setup(() => ok({ status: "00", data: launcherData }));
    await untilMainView();

    expect(screen.getByRole("img", { name: "Torvi Rush" })).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Season two" })).toBeInTheDocument();
    // Markup in the news stays text: no element is made from it.
    expect(screen.getByText(launcherData.news_content)).toBeInTheDocument();
    expect(document.querySelector("b, script")).toBeNull();

    const frame = screen.getByTitle("YouTube video player");
    expect(frame).toHaveAttribute("src", videoEmbedUrl);
    expect(frame).toHaveAttribute(
      "allow",
      "accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture",
    );
    expect(frame).toHaveAttribute("allowfullscreen");

    fireEvent.click(screen.getByRole("img", { name: "Steam" }));
    fireEvent.click(screen.getByRole("img", { name: "X" }));
    fireEvent.click(screen.getByRole("img", { name: "OpenSea" }));
    await elapse(0);
    expect(bridge.callsOf("plugin:opener|open_url")).toEqual([
      { url: storePageUrl },
      { url: socialPageUrl },
      { url: collectionPageUrl },
    ]);
    expect(screen.getByRole("img", { name: "OpenSea" }).getAttribute("src")).toMatch(/^data:image\/svg\+xml,/);

    fireEvent.click(screen.getByRole("button", { name: "close" }));
    await elapse(0);
    expect(bridge.callsOf("plugin:window|close")).toEqual([{ label: "main" }]);
  });

  it.each([
    { version: "", heading: "" },
    { version: undefined, heading: "" },
  ])("leaves the version heading empty for version $version", async ({ version }) => {
    setup(() => ok({ status: "00", data: { ...launcherData, version } }));
    await untilMainView();
    const logo = screen.getByRole("img", { name: "Torvi Rush" });
    const heading = logo.parentElement!.querySelector("h2")!;
    expect(heading.textContent).toBe("");
  });

  it.each([
    { name: "a status other than 00", answer: () => ok({ status: "01", message: "maintenance" }) },
    { name: "a body that is not JSON", answer: () => ({ status: 200, body: "<html>" }) },
    { name: "a failed request", answer: () => Promise.reject("error sending request") },
  ])("stays loading for good after $name, offers the close button, and still checks for updates hourly", async ({ answer }) => {
    const { bridge } = setup(answer);
    // The first check starts at mount, before any answer.
    expect(bridge.callsOf("plugin:updater|check")).toHaveLength(1);

    await act(() => vi.advanceTimersByTimeAsync(launcherUpdateIntervalMs * 2));
    expect(screen.getByText("Loading Launcher Data...")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "close" })).toBeInTheDocument();
    expect(bridge.callsOf("plugin:updater|check")).toHaveLength(3);
    expect(bridge.callsOf("plugin:fs|exists")).toEqual([]);
  });

  it.each([
    { field: "version", value: { major: 1 } },
    { field: "news_title", value: { text: "Season two" } },
    { field: "news_content", value: ["tracks"] },
    { field: "version", value: 2 },
  ])("keeps the loading view with the close button when $field is $value", async ({ field, value }) => {
    const { bridge } = setup(() => ok({ status: "00", data: { ...launcherData, [field]: value } }));
    await untilMainView();

    expect(screen.getByText("Loading Launcher Data...")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "close" })).toBeInTheDocument();
    expect(bridge.callsOf("plugin:fs|exists")).toEqual([]);
  });

  it("stops the hourly checks when unmounted", async () => {
    const bridge = installMockBridge({ "plugin:updater|check": () => null });
    serveHttp(bridge, () => ok({ status: "01" }));
    const { unmount } = render(<MainScreen />);
    await act(() => vi.advanceTimersByTimeAsync(launcherUpdateIntervalMs));
    unmount();
    await act(() => vi.advanceTimersByTimeAsync(launcherUpdateIntervalMs * 3));
    expect(bridge.callsOf("plugin:updater|check")).toHaveLength(2);
  });
});

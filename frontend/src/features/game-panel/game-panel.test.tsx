import { createHash } from "node:crypto";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LauncherData } from "../../lib/api";
import { contentBaseUrl } from "../../lib/settings";
import { gameContentBase } from "./download";
import { ActionButton, formatMegabytes, GamePanel, launchWaitMs } from "./game-panel";
import { digest, FakeHost, patternBytes } from "./testing/fake-host";

const archiveUrl = contentBaseUrl + "torvirush.zip";
const manifestUrl = gameContentBase + "manifest.json";
const archive = patternBytes(3_276_800);
const archiveHash = createHash("sha256").update(archive).digest("hex");

let host: FakeHost;

function launcherData(zipHash = archiveHash): LauncherData {
  return { version: "1.0.0", news_title: "News", news_content: "Text", zip_hash: zipHash };
}

function renderPanel(zipHash?: string) {
  return render(<GamePanel gameConfig={launcherData(zipHash)} />);
}

function manifest(files: { path: string; checksum: string }[]): string {
  return JSON.stringify({ version: "1", files });
}

function localManifestPath(): string {
  return host.gameDir + "/manifest.json";
}

/** An installed game whose local manifest lists `local` while the server lists `remote`. */
function installedGame(remote: { path: string; checksum: string }[], local = remote): void {
  host.withInstalledGame();
  host.serve(manifestUrl, manifest(remote));
  host.putFile(localManifestPath(), manifest(local));
}

function exactText(text: string) {
  return screen.getByText(text, { normalizer: (raw) => raw });
}

/** The status line, told apart from the button label that may carry the same words. */
function statusLines(text: string): HTMLElement[] {
  return screen.queryAllByText(text).filter((element) => !element.closest("button"));
}

interface PanelView {
  status: string;
  button: string;
  disabled: boolean;
  /** The text under the bar, exactly; null when it must be hidden. */
  under?: string | null;
  error?: string;
}

function checkPanel(expected: PanelView): void {
  expect(statusLines(expected.status)).toHaveLength(1);
  const button = screen.getByRole("button", { name: expected.button });
  expect(button).toHaveProperty("disabled", expected.disabled);
  if (expected.under === null) {
    expect(screen.queryByText(/%$|\.\.\.$|MB $/, { normalizer: (raw) => raw, ignore: "button *, button" })).toBeNull();
  } else if (expected.under !== undefined) {
    expect(exactText(expected.under)).toBeInTheDocument();
  }
  if (expected.error !== undefined) expect(screen.getByText(expected.error)).toBeInTheDocument();
}

function expectPanel(expected: PanelView): Promise<void> {
  return waitFor(() => checkPanel(expected));
}

function bar(): HTMLElement {
  return screen.getByRole("progressbar");
}

function logMessages(): string[] {
  return host.logLines.map((line) => line.message);
}

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  host = new FakeHost().withGameFolder().install();
});

// Held calls stay held: released after the test, they would run on into the next test's host.
afterEach(() => {
  vi.useRealTimers();
});

describe("formatMegabytes", () => {
  it.each([
    [0, "0.00"],
    [1_048_576, "1.00"],
    [3_276_800, "3.13"], // exactly 3.125: the half goes up
    [131_072, "0.13"], // exactly 0.125
    [5_242, "0.00"], // 0.004999...
    [5_243, "0.01"], // 0.005000...
    [1_073_741_824, "1024.00"],
    [104_852_357, "99.99"], // 99.994999...
    [104_852_358, "100.00"], // 99.995000...
  ])("%d bytes read %s", (bytes, text) => {
    expect(formatMegabytes(bytes)).toBe(text);
  });
});

describe("ActionButton", () => {
  it("calls onClick when pressed and is disabled exactly when isdisabled holds", async () => {
    const onClick = vi.fn();
    const { rerender } = render(<ActionButton onClick={onClick} isdisabled={false} text="Launch" />);
    await userEvent.click(screen.getByRole("button", { name: "Launch" }));
    expect(onClick).toHaveBeenCalledTimes(1);

    rerender(<ActionButton onClick={onClick} isdisabled={true} text="Launch" />);
    expect(screen.getByRole("button", { name: "Launch" })).toBeDisabled();
    await userEvent.click(screen.getByRole("button", { name: "Launch" }));
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});

describe("GamePanel states", () => {
  const current = [{ path: "torvirush.exe", checksum: "c1" }];

  it.each([
    {
      situation: "Build absent, idle",
      arrange: () => undefined,
      press: null,
      status: "Ready to download",
      button: "Download Game",
      disabled: false,
      under: "0%",
    },
    {
      situation: "full download running",
      arrange: () => {
        host.serve(archiveUrl, archive);
        return host.holdHttp((r) => r.method === "GET" && r.headers.range === "bytes=1048576-2097151");
      },
      press: "Download Game",
      status: "Downloading...",
      button: "Downloading...",
      disabled: true,
      under: "torvirush.zip 1.00MB / 3.13MB ",
    },
    {
      situation: "archive being verified",
      arrange: () => {
        host.serve(archiveUrl, archive);
        return host.hold((cmd) => cmd === "hash_zip_file");
      },
      press: "Download Game",
      status: "Verifying...",
      button: "Verifying...",
      disabled: true,
      under: "verifying...",
      animated: true,
    },
    {
      situation: "archive being extracted",
      arrange: () => {
        host.serve(archiveUrl, archive);
        return host.hold((cmd) => cmd === "unzip_file");
      },
      press: "Download Game",
      status: "Extracting...",
      button: "Extracting...",
      disabled: true,
      under: "extracting...",
      animated: true,
    },
    {
      situation: "installed and current",
      arrange: () => installedGame(current),
      press: null,
      status: "Ready to launch",
      button: "Launch",
      disabled: false,
      under: "100%",
    },
    {
      situation: "launch wait",
      arrange: () => {
        installedGame(current);
        return host.hold((cmd) => cmd === "open_exe");
      },
      press: "Launch",
      status: "Launching...",
      button: "Starting...",
      disabled: true,
      under: "launching...",
      animated: true,
    },
    {
      situation: "installed, update needed",
      arrange: () => installedGame(current, []),
      press: null,
      status: "Update available",
      button: "Update Game",
      disabled: false,
      under: "100%",
    },
    {
      situation: "per-file update running",
      arrange: () => {
        installedGame(current, []);
        host.serve(gameContentBase + "torvirush.exe", patternBytes(2_000_000));
        return host.holdHttp((r) => r.method === "GET" && r.headers.range === "bytes=1048576-1999999");
      },
      press: "Update Game",
      status: "Downloading...",
      button: "Downloading...",
      disabled: true,
      under: "torvirush.exe 1.00MB / 1.91MB ",
    },
    {
      situation: "an error set (idle)",
      arrange: () => {
        host.withInstalledGame();
        host.http = () => {
          throw "error sending request";
        };
      },
      press: null,
      status: "Error occurred",
      button: "Retry",
      disabled: false,
      under: null,
    },
  ])("$situation: $status / $button", async (row) => {
    const gate = row.arrange();
    renderPanel();
    if (row.press) {
      await userEvent.click(await screen.findByRole("button", { name: row.press }));
      await gate?.reached;
    }
    await expectPanel(row);
    expect(bar().classList.contains("animate-progress")).toBe(row.animated ?? false);
  });

  it("shows an error in red and hides the text under the bar", async () => {
    host.withInstalledGame();
    host.http = () => {
      throw "error sending request";
    };
    renderPanel();
    await expectPanel({ status: "Error occurred", button: "Retry", disabled: false, under: null, error: "Failed to check for game update" });
    expect(screen.getByText("Failed to check for game update")).toHaveClass("text-[#ef4444]");
    expect(bar()).toHaveClass("from-[#ef4444]", "to-[#dc2626]");
    expect(bar()).not.toHaveClass("from-[rgb(114,124,122)]");
    expect(logMessages()).toEqual(["Error checking for game update: error sending request"]);
  });

  it("shows 'Update available' and 100% while the check of an existing Build runs", async () => {
    installedGame([{ path: "torvirush.exe", checksum: "c1" }]);
    const check = host.holdHttp((r) => r.url === manifestUrl);
    renderPanel();
    await check.reached;
    await expectPanel({ status: "Update available", button: "Update Game", disabled: true, under: "100%" });
    expect(bar().style.width).toBe("100%");
    check.release();
    await expectPanel({ status: "Ready to launch", button: "Launch", disabled: false, under: "100%" });
  });
});

describe("while the panel refreshes its view of the game", () => {
  const remote = [{ path: "torvirush.exe", checksum: "new1" }];

  /** Holds the `n`-th call that `matches` selects (1 is the first). */
  function holdNth(n: number, matches: (cmd: string, request?: { url: string }) => boolean) {
    let seen = 0;
    return host.hold((cmd, _args, request) => matches(cmd, request) && ++seen === n);
  }
  const buildCheck = (n: number) => holdNth(n, (cmd) => cmd === "plugin:fs|exists");
  const manifestCheck = (n: number) =>
    holdNth(n, (cmd, request) => cmd === "plugin:http|fetch_send" && request?.url === manifestUrl);

  function gameNeedingUpdate(): void {
    installedGame(remote, []);
    host.serve(gameContentBase + "torvirush.exe", "new exe");
    host.serve(archiveUrl, archive);
  }

  it.each([
    {
      name: "the Build check at mount",
      arrange: () => {
        host.serve(archiveUrl, archive);
        return buildCheck(1);
      },
      afterUpdate: false,
      during: { status: "Ready to download", button: "Download Game" },
      after: { status: "Ready to download", button: "Download Game" },
    },
    {
      name: "the manifest check at mount",
      arrange: () => {
        gameNeedingUpdate();
        return manifestCheck(1);
      },
      afterUpdate: false,
      during: { status: "Update available", button: "Update Game" },
      after: { status: "Update available", button: "Update Game" },
    },
    {
      name: "the Build check after an update",
      arrange: () => {
        gameNeedingUpdate();
        return buildCheck(2);
      },
      afterUpdate: true,
      during: { status: "Ready to download", button: "Download Game" },
      after: { status: "Ready to launch", button: "Launch" },
    },
    {
      name: "the manifest check after an update",
      arrange: () => {
        gameNeedingUpdate();
        return manifestCheck(2);
      },
      afterUpdate: true,
      during: { status: "Update available", button: "Update Game" },
      after: { status: "Ready to launch", button: "Launch" },
    },
  ])("a press during $name does nothing", async ({ arrange, afterUpdate, during, after }) => {
    const gate = arrange();
    renderPanel();
    if (afterUpdate) {
      await expectPanel({ status: "Update available", button: "Update Game", disabled: false });
      await userEvent.click(screen.getByRole("button", { name: "Update Game" }));
    }
    await gate.reached;
    await expectPanel({ ...during, disabled: true });
    const requestsBefore = host.requests.length;

    await userEvent.click(screen.getByRole("button", { name: during.button }));
    gate.release();

    await expectPanel({ ...after, disabled: false });
    // Only the held refresh went on: no download, no update, no error from a press without data.
    expect(host.requests.slice(requestsBefore).filter((r) => r.url !== manifestUrl)).toEqual([]);
    expect(host.logLines).toEqual([]);
  });
});

describe("update check at mount", () => {
  it("shows the JSON parser's message when the server answers with an HTML page", async () => {
    // The fake content server answers an unknown address with an HTML 404 page.
    host.withInstalledGame();
    const page = host.serveRemote({ method: "GET", url: manifestUrl, headers: {} }).body as string;
    let parserMessage = "";
    try {
      JSON.parse(page);
    } catch (error) {
      parserMessage = (error as Error).message;
    }
    expect(parserMessage).not.toBe("");

    renderPanel();

    await expectPanel({ status: "Error occurred", button: "Retry", disabled: false, under: null, error: parserMessage });
    expect(logMessages()).toEqual(["Error checking for game update: SyntaxError: " + parserMessage]);
  });
});

describe("full download", () => {
  it("downloads, verifies and extracts the archive, then reads Ready to launch", async () => {
    host.serve(archiveUrl, archive);
    renderPanel();
    await userEvent.click(await screen.findByRole("button", { name: "Download Game" }));

    await expectPanel({ status: "Ready to launch", button: "Launch", disabled: false, under: "100%" });
    expect(host.requestsTo(archiveUrl, "GET")).toHaveLength(4);
    expect(host.fileBytes(host.gameDir + "/torvirush.zip")).toBeUndefined();
    expect(host.fileText(host.buildDir + "/torvirush.exe")).toBe("game");
    // No manifest check follows a full install.
    expect(host.requestsTo(manifestUrl)).toHaveLength(0);
  });

  it("shows received and total sizes with two decimals during the download", async () => {
    host.serve(archiveUrl, archive);
    const lastChunk = host.holdHttp((r) => r.headers.range === "bytes=3145728-3276799");
    renderPanel();
    await userEvent.click(await screen.findByRole("button", { name: "Download Game" }));
    await lastChunk.reached;
    expect(exactText("torvirush.zip 3.00MB / 3.13MB ")).toBeInTheDocument();
    expect(bar().style.width).toBe("96%");
  });

  it("fetches the archive from the site root even when a Build folder has appeared", async () => {
    renderPanel();
    await expectPanel({ status: "Ready to download", button: "Download Game", disabled: false });
    // Left behind by an extraction that stopped part-way.
    host.withInstalledGame();
    host.serve(archiveUrl, archive);
    await userEvent.click(screen.getByRole("button", { name: "Download Game" }));

    await expectPanel({ status: "Ready to launch", button: "Launch", disabled: false });
    expect(host.requestsTo(archiveUrl, "HEAD")).toHaveLength(1);
    expect(host.requestsTo(gameContentBase + "torvirush.zip")).toHaveLength(0);
  });

  it("reports an archive whose hash differs, and the next press downloads again", async () => {
    host.serve(archiveUrl, archive);
    renderPanel("0".repeat(64));
    await userEvent.click(await screen.findByRole("button", { name: "Download Game" }));

    await expectPanel({ status: "Error occurred", button: "Retry", disabled: false, error: "Zip file is invalid" });
    expect(host.callsOf("unzip_file")).toHaveLength(0);

    await userEvent.click(screen.getByRole("button", { name: "Retry" }));
    await expectPanel({ status: "Error occurred", button: "Retry", disabled: false, error: "Zip file is invalid" });
    expect(host.requestsTo(archiveUrl, "HEAD")).toHaveLength(2);
  });

  it("reports a failed extraction", async () => {
    host.serve(archiveUrl, archive);
    host.fail("unzip_file", "Failed to extract: invalid archive");
    renderPanel();
    await userEvent.click(await screen.findByRole("button", { name: "Download Game" }));
    await expectPanel({ status: "Error occurred", button: "Retry", disabled: false, error: "Failed to extract zip file" });
  });

  it.each([
    {
      name: "the page's own failure shows its message",
      arrange: () => undefined,
      shown: "HTTP error! status: 404",
      logged: "Error: HTTP error! status: 404",
    },
    {
      name: "a capability's bare text shows the panel's own text",
      arrange: () => {
        host.serve(archiveUrl, archive);
        host.fail("plugin:fs|write_file", "forbidden path: /elsewhere");
      },
      shown: "Failed to download game",
      logged: "forbidden path: /elsewhere",
    },
  ])("on a failed download $name", async ({ arrange, shown, logged }) => {
    arrange();
    renderPanel();
    await userEvent.click(await screen.findByRole("button", { name: "Download Game" }));
    await expectPanel({ status: "Error occurred", button: "Retry", disabled: false, error: shown });
    // Once from the download routine, once from the panel.
    expect(logMessages()).toEqual(["Error downloading game: " + logged, "Error downloading game: " + logged]);
  });
});

describe("per-file update", () => {
  const remote = [
    { path: "torvirush.exe", checksum: "new1" },
    { path: "Data/level1.bin", checksum: "new2" },
    { path: "Maps/Winter/big.pak", checksum: "new3" },
  ];

  beforeEach(() => {
    host.withInstalledGame();
    host.addFolder(host.buildDir + "/Data");
    host.serve(manifestUrl, manifest(remote));
    host.serve(gameContentBase + "torvirush.exe", "new exe");
    host.serve(gameContentBase + "Data/level1.bin", "new level");
    host.serve(gameContentBase + "Maps/Winter/big.pak", archive);
  });

  it("counts the files, creates a new folder, stores the manifest and ends current", async () => {
    const second = host.holdHttp((r) => r.method === "HEAD" && r.url.endsWith("Data/level1.bin"));
    const third = host.holdHttp((r) => r.method === "HEAD" && r.url.endsWith("big.pak"));
    const save = host.hold(
      (cmd, _args, _request, headers) =>
        cmd === "plugin:fs|write_file" && headers.path === encodeURIComponent(localManifestPath()),
    );
    renderPanel();
    await userEvent.click(await screen.findByRole("button", { name: "Update Game" }));

    await second.reached;
    expect(screen.getByText("1/3")).toHaveClass("text-white/50");
    second.release();
    await third.reached;
    expect(screen.getByText("2/3")).toBeInTheDocument();
    third.release();
    await save.reached;
    // Everything is in; the manifest is being written and the button still waits.
    expect(screen.getByText("3/3")).toBeInTheDocument();
    expect(exactText("big.pak 3.13MB / 3.13MB ")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Downloading..." })).toBeDisabled();
    save.release();

    await expectPanel({ status: "Ready to launch", button: "Launch", disabled: false, under: "100%" });
    expect(screen.queryByText("3/3")).toBeNull();
    expect(host.fileText(host.buildDir + "/torvirush.exe")).toBe("new exe");
    expect(host.fileText(host.buildDir + "/Data/level1.bin")).toBe("new level");
    expect(digest(host.fileBytes(host.buildDir + "/Maps/Winter/big.pak"))).toBe(digest(archive));
    expect(JSON.parse(host.fileText(localManifestPath())!)).toEqual({ version: "1", files: remote });
  });

  it("stops at a path ending in '/' without a refresh", async () => {
    host.serve(manifestUrl, manifest([remote[0], { path: "Data/", checksum: "x" }, remote[1]]));
    renderPanel();
    await userEvent.click(await screen.findByRole("button", { name: "Update Game" }));

    await expectPanel({ status: "Error occurred", button: "Retry", disabled: false, error: "Failed to get file name" });
    expect(host.fileText(host.buildDir + "/torvirush.exe")).toBe("new exe");
    expect(host.requestsTo(gameContentBase + "Data/level1.bin")).toHaveLength(0);
    expect(host.fileBytes(localManifestPath())).toBeUndefined();
    // Only the mount's check asked for the manifest.
    expect(host.requestsTo(manifestUrl)).toHaveLength(1);
  });

  it("refuses a path leaving Build, shows its own text and refreshes", async () => {
    host.serve(manifestUrl, manifest([remote[0], { path: "Data/../../../evil.bin", checksum: "x" }, remote[1]]));
    renderPanel();
    await userEvent.click(await screen.findByRole("button", { name: "Update Game" }));

    await expectPanel({ status: "Error occurred", button: "Retry", disabled: false, error: "Failed to update game" });
    expect(host.requests.filter((r) => r.url.includes("evil"))).toHaveLength(0);
    expect(host.fileBytes(localManifestPath())).toBeUndefined();
    expect(logMessages()).toEqual([
      'Error updating game: ManifestPathError: Refused game file path "Data/../../../evil.bin": it must stay inside the Build folder',
    ]);
    await waitFor(() => expect(host.requestsTo(manifestUrl)).toHaveLength(2));
  });

  it("keeps the local manifest when a file fails, so the next check lists it again", async () => {
    host.remote.delete(gameContentBase + "Data/level1.bin");
    renderPanel();
    await userEvent.click(await screen.findByRole("button", { name: "Update Game" }));

    await waitFor(() => expect(host.requestsTo(manifestUrl)).toHaveLength(2));
    await expectPanel({ status: "Error occurred", button: "Retry", disabled: false, error: "HTTP error! status: 404" });
    expect(host.fileBytes(localManifestPath())).toBeUndefined();
    expect(logMessages()).toEqual([
      "Error downloading game: Error: HTTP error! status: 404",
      "Error updating game: Error: HTTP error! status: 404",
    ]);
  });

  it("keeps the downloaded files when the manifest cannot be stored, and the refresh lists them again", async () => {
    const denied = "failed to open file: Permission denied (os error 13)";
    let manifestWritable = false;
    host.failWhen(
      (cmd, _args, _request, headers) =>
        !manifestWritable && cmd === "plugin:fs|write_file" && headers.path === encodeURIComponent(localManifestPath()),
      denied,
    );
    renderPanel();
    await userEvent.click(await screen.findByRole("button", { name: "Update Game" }));

    await waitFor(() => expect(host.requestsTo(manifestUrl)).toHaveLength(2));
    await expectPanel({ status: "Error occurred", button: "Retry", disabled: false, error: "Failed to update game" });
    expect(logMessages()).toEqual(["Error updating game: " + denied]);
    expect(host.fileText(host.buildDir + "/torvirush.exe")).toBe("new exe");
    expect(host.fileText(host.buildDir + "/Data/level1.bin")).toBe("new level");
    expect(digest(host.fileBytes(host.buildDir + "/Maps/Winter/big.pak"))).toBe(digest(archive));
    expect(host.fileBytes(localManifestPath())).toBeUndefined();
    // The mount's check and the refresh each listed every file.
    const listed = vi
      .mocked(console.log)
      .mock.calls.map(([line]) => String(line))
      .filter((line) => line.startsWith("File needs update: "));
    const everyFile = remote.map(({ path }) => "File needs update: " + path);
    expect(listed).toEqual([...everyFile, ...everyFile]);

    manifestWritable = true;
    await userEvent.click(screen.getByRole("button", { name: "Retry" }));
    await expectPanel({ status: "Ready to launch", button: "Launch", disabled: false, under: "100%" });
    for (const { path } of remote) expect(host.requestsTo(gameContentBase + path, "HEAD")).toHaveLength(2);
    expect(JSON.parse(host.fileText(localManifestPath())!)).toEqual({ version: "1", files: remote });
  });

  it("asks for a check first when none succeeded: No game update data", async () => {
    host.http = () => {
      throw "error sending request";
    };
    renderPanel();
    await expectPanel({ status: "Error occurred", button: "Retry", disabled: false, error: "Failed to check for game update" });

    await userEvent.click(screen.getByRole("button", { name: "Retry" }));

    await expectPanel({ status: "Error occurred", button: "Retry", disabled: false, error: "No game update data" });
    expect(host.requests.filter((r) => r.url !== manifestUrl)).toHaveLength(0);
  });
});

describe("launch", () => {
  it("stays in the launching state for the whole wait, then offers Launch again", async () => {
    installedGame([{ path: "torvirush.exe", checksum: "c1" }]);
    renderPanel();
    const launch = await screen.findByRole("button", { name: "Launch" });
    // From here on the screen is read without waiting: the query helpers themselves use timeouts.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
    try {
      fireEvent.click(launch);
      await settle();
      const launching = { status: "Launching...", button: "Starting...", disabled: true, under: "launching..." };
      checkPanel(launching);
      expect(bar()).toHaveClass("animate-progress");
      expect(host.callsOf("open_exe").map((c) => c.args)).toEqual([{ exePath: host.buildDir + "/torvirush.exe" }]);

      await act(() => vi.advanceTimersByTimeAsync(launchWaitMs - 1));
      await settle();
      checkPanel(launching);

      await act(() => vi.advanceTimersByTimeAsync(1));
      await settle();
      checkPanel({ status: "Ready to launch", button: "Launch", disabled: false, under: "100%" });
      expect(host.callsOf("open_exe")).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    { name: "a host failure text", failure: "Failed to start executable: Permission denied (os error 13)", shown: "Failed to launch game" },
    { name: "an error with a message", failure: new Error("The host bridge is not available"), shown: "The host bridge is not available" },
  ])("shows a failed start ($name) at once", async ({ failure, shown }) => {
    installedGame([{ path: "torvirush.exe", checksum: "c1" }]);
    host.fail("open_exe", failure);
    renderPanel();
    await userEvent.click(await screen.findByRole("button", { name: "Launch" }));

    // Enabled again at once: a start that failed has nothing to wait for.
    await expectPanel({ status: "Error occurred", button: "Retry", disabled: false, error: shown });
    expect(host.callsOf("open_exe")).toHaveLength(1);

    await userEvent.click(screen.getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(host.callsOf("open_exe")).toHaveLength(2));
  });
});

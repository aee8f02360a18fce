import { act, getDefaultNormalizer, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { apiBaseUrl, explorerBaseUrl } from "../../lib/settings";
import { installMockBridge, serveHttp, type MockHttpAnswer, type MockHttpRequest } from "../../test/mock-bridge";
import { makeTestWalletConfig, TestWallet, testWalletAddress, type TestWalletOptions } from "../../test/test-wallet";
import { LoginScreen } from "./login-screen";

const lookupUrl = apiBaseUrl + "/v1/players/" + testWalletAddress;
const registerUrl = apiBaseUrl + "/v1/register";

const json = (value: unknown): MockHttpAnswer => ({ status: 200, body: JSON.stringify(value) });

interface Setup {
  api?: (request: MockHttpRequest) => MockHttpAnswer | Promise<MockHttpAnswer>;
  wallet?: TestWalletOptions;
  writeFails?: boolean;
}

function setup({ api = () => json({ status: "01", message: "Player not found" }), wallet, writeFails }: Setup = {}) {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  const bridge = installMockBridge({
    log_to_file: () => null,
    "plugin:fs|mkdir": () => null,
    "plugin:fs|write_file": () => {
      if (writeFails) throw "No space left on device (os error 28)";
      return null;
    },
    "plugin:window|close": () => null,
  });
  const requests = serveHttp(bridge, api);
  const onOpenGame = vi.fn();
  const user = userEvent.setup();
  render(
    <TestWallet config={makeTestWalletConfig(wallet)}>
      <LoginScreen onOpenGame={onOpenGame} />
    </TestWallet>,
  );
  return { bridge, requests, onOpenGame, user };
}

async function signIn(user: ReturnType<typeof userEvent.setup>) {
  await user.click(screen.getByRole("button", { name: /Sign in with Abstract/ }));
  await screen.findByText("Connected to Abstract Global Wallet");
}

describe("LoginScreen", () => {
  it("offers only the sign-in button, the logo and the close button while disconnected", () => {
    setup();
    expect(screen.getByRole("button", { name: /Sign in with Abstract/ })).toBeInTheDocument();
    expect(screen.getByRole("img", { name: "Torvi logo" })).toBeInTheDocument();
    expect(screen.getByRole("img", { name: "abstract-logo" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "close" })).toBeInTheDocument();
    expect(screen.queryByText("Connected to Abstract Global Wallet")).not.toBeInTheDocument();
  });

  it("shows the spinner while connecting, then the card; the attempt is logged with the address", async () => {
    let release!: () => void;
    const connectGate = new Promise<void>((resolve) => (release = resolve));
    const { bridge, user } = setup({ wallet: { connectGate } });

    await user.click(screen.getByRole("button", { name: /Sign in with Abstract/ }));
    await screen.findByRole("img", { name: "Loading" });
    expect(document.getElementById("loading-spinner-container")).toContainElement(
      document.getElementById("loading-spinner"),
    );
    expect(document.getElementById("loading-spinner")).toHaveClass("animate-spin");
    expect(screen.queryByRole("button", { name: /Sign in with Abstract/ })).not.toBeInTheDocument();
    // Nothing is known yet: no address to write.
    expect(bridge.callsOf("log_to_file")).toEqual([]);

    await act(async () => release());
    await screen.findByText("Connected to Abstract Global Wallet");
    expect(screen.getByText(testWalletAddress)).toBeInTheDocument();
    expect(bridge.callsOf("log_to_file")).toContainEqual({
      level: "info",
      message: "Logging in with address " + testWalletAddress,
    });
  });

  // A failed connection changes nothing on the screen, but the log says why sign-in did not start.
  it.each([
    {
      name: "the wallet refuses",
      wallet: (): TestWalletOptions => ({ rejectConnect: true }),
      logged: "Failed to login: UserRejectedRequestError: User rejected the request.",
    },
    {
      name: "the login provider cannot be reached",
      wallet: (): TestWalletOptions => {
        const unreachable = Promise.reject(new TypeError("Load failed"));
        unreachable.catch(() => {});
        return { connectGate: unreachable };
      },
      logged: "Failed to login: TypeError: Load failed",
    },
  ])("returns to the sign-in button and logs the failure when $name", async ({ wallet, logged }) => {
    const { bridge, user } = setup({ wallet: wallet() });
    await user.click(screen.getByRole("button", { name: /Sign in with Abstract/ }));
    await waitFor(() => expect(bridge.callsOf("log_to_file")).toHaveLength(1));
    const [record] = bridge.callsOf("log_to_file");
    expect(record.level).toBe("error");
    // The failure's text as the wallet library gives it, whose first line names the failure.
    expect(String(record.message).split("\n")[0]).toBe(logged);
    expect(await screen.findByRole("button", { name: /Sign in with Abstract/ })).toBeInTheDocument();
    expect(screen.queryByText("Connected to Abstract Global Wallet")).not.toBeInTheDocument();
    expect(screen.queryByText(/Failed/)).not.toBeInTheDocument();
  });

  it("logs 'Failed to login' when the provider holds no Abstract connector", async () => {
    const { bridge, user } = setup({ wallet: { connectorId: "someone.else" } });
    await user.click(screen.getByRole("button", { name: /Sign in with Abstract/ }));
    expect(bridge.callsOf("log_to_file")).toEqual([
      { level: "error", message: "Failed to login: Error: Abstract connector not found" },
    ]);
    expect(screen.getByRole("button", { name: /Sign in with Abstract/ })).toBeInTheDocument();
  });

  it("greets a known player and offers Disconnect and Play without the name field", async () => {
    const { requests, user } = setup({ api: () => json({ status: "00", data: { username: "ann" } }) });
    await signIn(user);

    expect(await screen.findByText("Welcome back ann. Let's play!")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Disconnect" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Play" })).toBeEnabled();
    expect(screen.queryByPlaceholderText("Enter username")).not.toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Save Username" })).not.toBeInTheDocument();
    expect(requests).toEqual([
      { method: "GET", url: lookupUrl, headers: { accept: "application/json" }, body: null },
    ]);
    expect(screen.getByRole("link", { name: "View on Explorer" })).toHaveAttribute(
      "href",
      explorerBaseUrl + "/address/" + testWalletAddress,
    );
  });

  it("shows the name field and Save Username already while the lookup runs", async () => {
    let answer!: (value: MockHttpAnswer) => void;
    const { user } = setup({ api: () => new Promise((resolve) => (answer = resolve)) });
    await signIn(user);

    expect(await screen.findByText("Loading player data...")).toBeInTheDocument();
    expect(screen.getByPlaceholderText("Enter username")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Save Username" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Play" })).not.toBeInTheDocument();

    await act(async () => answer(json({ status: "00", data: { username: "bo" } })));
    expect(await screen.findByText("Welcome back bo. Let's play!")).toBeInTheDocument();
    expect(screen.queryByText("Loading player data...")).not.toBeInTheDocument();
  });

  it.each([
    { name: "a body that is not JSON", answer: () => ({ status: 200, body: "<html>oops</html>" }) },
    { name: "a failed request", answer: () => Promise.reject("error sending request") },
  ])("shows 'Failed to fetch player data' for $name", async ({ answer }) => {
    const { user } = setup({ api: answer });
    await signIn(user);
    expect(await screen.findByText("Failed to fetch player data")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Save Username" })).toBeInTheDocument();
  });

  it("registers a new player: the API's message, an empty save that does nothing, then the greeting", async () => {
    const { requests, user } = setup({
      api: (request) =>
        request.url === registerUrl ? json({ status: "00", data: null }) : json({ status: "01", message: "Player not found" }),
    });
    await signIn(user);

    expect(await screen.findByText("Player not found")).toHaveClass("text-[#f87171]");
    await user.click(screen.getByRole("button", { name: "Save Username" }));
    expect(requests.filter((request) => request.url === registerUrl)).toEqual([]);

    await user.type(screen.getByPlaceholderText("Enter username"), " new one ");
    await user.click(screen.getByRole("button", { name: "Save Username" }));

    // The name is kept exactly as typed, blanks included.
    const exact = { normalizer: getDefaultNormalizer({ trim: false, collapseWhitespace: false }) };
    expect(await screen.findByText("Welcome back  new one . Let's play!", exact)).toBeInTheDocument();
    expect(screen.queryByText("Player not found")).not.toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Play" })).toBeEnabled();
    const register = requests.find((request) => request.url === registerUrl)!;
    expect(register.method).toBe("POST");
    expect(register.headers).toEqual({ accept: "application/json", "content-type": "application/json" });
    expect(new TextDecoder().decode(register.body!)).toBe(
      JSON.stringify({ username: " new one ", address: testWalletAddress }),
    );
  });

  it.each([
    { name: "a refusal", answer: json({ status: "02", message: "Name taken" }), shown: "Name taken" },
    { name: "a body that is not JSON", answer: { status: 500, body: "Bad gateway" }, shown: "Failed to create user" },
  ])("keeps the field after $name of the registration", async ({ answer, shown }) => {
    const { user } = setup({
      api: (request) => (request.url === registerUrl ? answer : json({ status: "01", message: "Player not found" })),
    });
    await signIn(user);
    await screen.findByText("Player not found");
    await user.type(screen.getByPlaceholderText("Enter username"), "x");
    await user.click(screen.getByRole("button", { name: "Save Username" }));
    expect(await screen.findByText(shown)).toBeInTheDocument();
    expect(screen.getByPlaceholderText("Enter username")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Play" })).not.toBeInTheDocument();
  });

  it("greets with an empty name and disables Play when the API knows the address but gives no name", async () => {
    const { user } = setup({ api: () => json({ status: "00", data: {} }) });
    await signIn(user);
    expect(await screen.findByText("Welcome back . Let's play!")).toBeInTheDocument();
    const play = screen.getByRole("button", { name: "Play" });
    expect(play).toBeDisabled();
  });

  // Such values must not reach the screen: React refuses an object as a child and the page goes blank.
  it.each([
    {
      name: "a lookup message that is an object",
      lookup: { status: "01", message: { code: 1 } },
      register: undefined,
      greeting: null,
    },
    {
      name: "a registration message that is an object",
      lookup: { status: "01", message: "Player not found" },
      register: { status: "02", message: { code: 2 } },
      greeting: null,
    },
    {
      name: "a player name that is an object",
      lookup: { status: "00", data: { username: { first: "ann" } } },
      register: undefined,
      greeting: "Welcome back . Let's play!",
    },
  ])("treats $name as none and keeps the screen", async ({ lookup, register, greeting }) => {
    const { user } = setup({ api: (request) => json(request.url === registerUrl ? register : lookup) });
    await signIn(user);
    await waitFor(() => expect(screen.queryByText("Loading player data...")).not.toBeInTheDocument());
    if (register) {
      await user.type(screen.getByPlaceholderText("Enter username"), "x");
      await user.click(screen.getByRole("button", { name: "Save Username" }));
      await waitFor(() => expect(screen.queryByText("Player not found")).not.toBeInTheDocument());
    }

    expect(screen.getByText("Connected to Abstract Global Wallet")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "close" })).toBeInTheDocument();
    expect(document.querySelector(".text-\\[\\#f87171\\]")).toBeNull();
    if (greeting) {
      expect(screen.getByText(greeting)).toBeInTheDocument();
      expect(screen.getByRole("button", { name: "Play" })).toBeDisabled();
    } else {
      expect(screen.getByRole("button", { name: "Save Username" })).toBeInTheDocument();
    }
  });

  it.each([{ writeFails: false }, { writeFails: true }])(
    "Play saves the user data and opens the game (write fails: $writeFails)",
    async ({ writeFails }) => {
      const { bridge, onOpenGame, user } = setup({
        api: () => json({ status: "00", data: { username: "ann" } }),
        writeFails,
      });
      await signIn(user);
      await user.click(await screen.findByRole("button", { name: "Play" }));

      await waitFor(() => expect(onOpenGame).toHaveBeenCalledTimes(1));
      const [, body, options] = bridge.invoke.mock.calls.find((call) => call[0] === "plugin:fs|write_file")!;
      expect(new TextDecoder().decode(body as Uint8Array)).toBe(
        `{"username":"ann","address":"${testWalletAddress}"}`,
      );
      expect(options?.headers?.path).toBe(encodeURIComponent("games/torvirush/userData.json"));
      const errors = bridge.callsOf("log_to_file").filter((args) => args.level === "error");
      expect(errors).toEqual(
        writeFails ? [{ level: "error", message: "Failed to save user data: No space left on device (os error 28)" }] : [],
      );
    },
  );

  it("Disconnect brings the sign-in button back", async () => {
    const { user } = setup({ api: () => json({ status: "00", data: { username: "ann" } }) });
    await signIn(user);
    await user.click(await screen.findByRole("button", { name: "Disconnect" }));
    expect(await screen.findByRole("button", { name: /Sign in with Abstract/ })).toBeInTheDocument();
  });

  it("the close button closes the main window", async () => {
    const { bridge, user } = setup();
    await user.click(screen.getByRole("button", { name: "close" }));
    expect(bridge.callsOf("plugin:window|close")).toEqual([{ label: "main" }]);
  });
});

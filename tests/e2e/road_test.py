#!/usr/bin/env python3
"""The player's road end to end, in the real launcher window.

The launcher with the test page (real host, bridge, grants, HTTP stack and TLS) runs under Xvfb
with HOME and every XDG folder in a temporary folder, and reaches a fake maker service on loopback
as the production hosts, through the shared TLS fixture's CONNECT proxy and per-run CA. Each phase
is one start of the launcher, driven by clicks and typing at what the page's harness reports:

1. a fresh data folder: sign-in, registration, the main screen, the game's download in ranged
   chunks, verification, extraction, launch and close;
2. the same folder, content version 2: the per-file update fetches only what changed;
3. the same folder, content version 3, served with faults one after another: each shows its
   message in the panel and leaves the installed game as it was; a slow answer only delays.

    road_test.py --launcher E2E_LAUNCHER --probe X11_WINDOW_PROBE --settings SETTINGS_JSON --out DIR

Screenshots of every phase go to DIR.
"""

import argparse
import json
import os
import stat
import sys
import tempfile
import traceback
from pathlib import Path
from urllib.parse import urlsplit

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "support" / "tls"))

from game_fixture import CHUNK, make_versions  # noqa: E402
from maker_service import GAME_PREFIX, MakerState, make_handler  # noqa: E402
from tls_fixture import start_world  # noqa: E402
from window_session import DriveError, LauncherRun, VirtualDisplay, poll  # noqa: E402

# The test wallet's fixed address (frontend/src/test/test-wallet.tsx), as the page shows it.
TEST_ADDRESS = "0x95222290DD7278Aa3Ddd389Cc1E1d165CC4BAfe5"
PLAYER = "Road Tester"
LAUNCHER_DATA = {
    "version": "1.2.0",
    "news_title": "Season one",
    "news_content": "<b>New maps</b> every week",
}
LAUNCH_WAIT_SECONDS = 5
PAGE_START_SECONDS = 120  # the first start of the web process on a loaded machine


class Checks:
    """Collects the outcome of every check; a failed one is reported and the road goes on."""

    def __init__(self):
        self.failures = []

    def check(self, ok, what, detail=""):
        if not ok:
            self.failures.append(what)
            print(f"FAILED: {what}" + (f"\n    {detail}" if detail else ""), file=sys.stderr)
        return ok

    def equal(self, actual, expected, what):
        return self.check(actual == expected, what, f"expected {expected!r}\n    got      {actual!r}")


def compact_json(value):
    return json.dumps(value, separators=(",", ":"))


def megabytes(count):
    """A byte count in MiB with two decimals, a half rounded up, as the panel writes it."""
    hundredths = (count * 200 + CHUNK) // (2 * CHUNK)
    return f"{hundredths // 100}.{hundredths % 100:02d}"


def progress_texts(name, size):
    """The texts under the bar while a file of `size` bytes downloads: once its length is known,
    then after each chunk but the last (whose count is rendered together with the switch to the
    next step, so the player never sees it)."""
    texts, received = [f"{name} {megabytes(0)}MB / {megabytes(size)}MB"], 0
    while received + CHUNK < size:
        received = min(received + CHUNK, size)
        texts.append(f"{name} {megabytes(received)}MB / {megabytes(size)}MB")
    return texts


def appear_in_order(screens, texts):
    """True when each text shows on some screen, each on a screen after the previous one's."""
    position = 0
    for text in texts:
        while position < len(screens) and not screens[position].shows(text):
            position += 1
        if position == len(screens):
            return False
    return True


class Road:
    def __init__(self, args, work):
        self.args = args
        self.work = Path(work)
        self.out = Path(args.out)
        self.out.mkdir(parents=True, exist_ok=True)
        self.checks = Checks()
        settings = json.loads(Path(args.settings).read_text())
        self.api_host = settings["apiHost"]
        self.content_host = urlsplit(settings["contentBaseUrl"]).hostname

        self.home = self.work / "home"
        self.xdg = {name: self.work / "xdg" / name.lower() for name in
                    ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR")}
        for folder in [self.home, *self.xdg.values()]:
            folder.mkdir(parents=True, mode=0o700)
        self.app_folder = self.xdg["XDG_DATA_HOME"] / "torvilauncher"
        self.game_folder = self.app_folder / "games" / "torvirush"
        self.build_folder = self.game_folder / "Build"
        self.log_path = self.app_folder / "torvilauncher.log"

        self.marker = self.work / "game-started.txt"
        self.v1, self.v2, self.v3 = make_versions(self.marker)
        self.state = MakerState(self.api_host, self.content_host, LAUNCHER_DATA)
        archive = self.v1.archive()
        if not 2 * CHUNK < len(archive) < 3 * CHUNK:
            raise ValueError(f"the archive must take three chunks, the last one partial: {len(archive)} bytes")
        self.state.publish(self.v1, archive=archive)

    # Set-up -------------------------------------------------------------------------------

    def start_launcher(self, world, display):
        env = {**os.environ, **world.env, **display.env(), "HOME": str(self.home),
               **{name: str(folder) for name, folder in self.xdg.items()}}
        self.current = LauncherRun(self.args.launcher, self.args.probe, env, self.log_path, self.out)
        return self.current

    def requests_since(self, world, count):
        return world.requests()[count:]

    # Steps shared by the phases ------------------------------------------------------------

    def sign_in(self, run, registered):
        """From the sign-in button to the greeting; registers the player first when
        `registered` is false. Gives the greeting's screen."""
        check = self.checks
        button = run.wait_for_control("the sign-in button", PAGE_START_SECONDS, tag="button", text="Sign in with Abstract")
        run.click(button)
        if registered:
            return self.wait_for_greeting(run)
        card = run.wait_for(lambda s: s.shows("Player not found"), "the lookup's answer for an unknown player")
        check.check(card.shows("Connected to Abstract Global Wallet") and card.shows(TEST_ADDRESS),
                    "the card shows the wallet's address", card.text)
        field = run.wait_for_control("the name field", tag="input", label="Enter username")
        run.click(field)
        run.wait_for(lambda s: (s.control("input", label="Enter username") or {}).get("focused"), "the name field's focus")
        run.type_text(PLAYER)
        run.wait_for(lambda s: (s.control("input", label="Enter username") or {}).get("value") == PLAYER,
                     "the typed name in the field")
        run.click(run.latest().button(text="Save Username"))
        return self.wait_for_greeting(run)

    def wait_for_greeting(self, run):
        check = self.checks
        greeting = "Welcome back " + PLAYER + ". Let's play!"
        screen = run.wait_for(lambda s: s.shows(greeting) and s.button(text="Play") and not s.button(text="Play")["disabled"],
                              "the greeting and an enabled Play button")
        check.check(screen.shows(TEST_ADDRESS), "the card shows the wallet's address", screen.text)
        check.check(not screen.shows("Player not found"), "the API's message is gone once the name is known", screen.text)
        check.check(screen.control("input", label="Enter username") is None, "no name field for a known player")
        return screen

    def press_play(self, run, greeting_screen):
        """Play, then the main screen; gives the mark taken before the press."""
        mark = run.mark()
        run.click(greeting_screen.button(text="Play"))
        loading = run.wait_for(lambda s: s.shows("Loading Launcher Data..."), "the loading view", since=mark)
        run.wait_for(lambda s: s.shows("Version " + LAUNCHER_DATA["version"]), "the main view after it", since=loading.index)
        return mark

    def wait_for_panel(self, run, status, button_text, since, timeout=60):
        """The panel at rest: this status line and an enabled button with this label."""
        def at_rest(screen):
            button = screen.button(text=button_text)
            return screen.shows(status) and button is not None and not button["disabled"]
        return run.wait_for(at_rest, f'the panel at "{status}" with "{button_text}"', timeout, since)

    def close_with_page_button(self, run, phase):
        run.click(run.latest().button(label="close"))
        self.checks.equal(run.wait_exit(), 0, f"{phase}: the page's close button ends the launcher with 0")

    def installed_files(self):
        """Every file below Build/, by its manifest path."""
        return {path.relative_to(self.build_folder).as_posix(): path.read_bytes()
                for path in sorted(self.build_folder.rglob("*")) if path.is_file()}

    def check_install(self, version, manifest_text, what):
        """Build/ holds exactly `version`'s files and the local manifest reads `manifest_text`."""
        check = self.checks
        files = self.installed_files()
        check.equal(sorted(files), sorted(version.files), f"{what}: the files in Build")
        changed = [path for path, data in version.files.items() if files.get(path) != data]
        check.equal(changed, [], f"{what}: files whose bytes differ from version {version.version}")
        manifest = self.game_folder / "manifest.json"
        check.equal(manifest.read_text() if manifest.exists() else None, manifest_text, f"{what}: the local manifest.json")

    # Phase 1 --------------------------------------------------------------------------------

    def phase_fresh_install(self, world, display):
        check = self.checks
        before = len(world.requests())
        run = self.start_launcher(world, display)
        try:
            greeting = self.sign_in(run, registered=False)
            self.screenshot("phase1-sign-in.png")
            play_mark = self.press_play(run, greeting)

            user_data = self.game_folder / "userData.json"
            check.equal(user_data.read_bytes() if user_data.exists() else None,
                        compact_json({"username": PLAYER, "address": TEST_ADDRESS}).encode(),
                        "phase 1: userData.json")
            ready = self.wait_for_panel(run, "Ready to download", "Download Game", play_mark)
            check.check(ready.shows("0%"), 'phase 1: "0%" under the bar before the download', ready.text)

            download_mark = run.mark()
            run.click(ready.button(text="Download Game"))
            installed = self.wait_for_panel(run, "Ready to launch", "Launch", download_mark, timeout=120)
            screens = run.screens_since(download_mark)
            archive_size = len(self.state.archive)
            check.check(appear_in_order(screens, ["Downloading...", *progress_texts("torvirush.zip", archive_size),
                                                  "Verifying...", "Extracting...", "Ready to launch"]),
                        "phase 1: download progress, verification and extraction show in order",
                        "\n    ".join(s.text.replace("\n", " | ") for s in screens))
            check.check(installed.shows("100%"), 'phase 1: "100%" under the bar when installed', installed.text)
            self.screenshot("phase1-installed.png")

            self.check_archive_requests(self.requests_since(world, before), archive_size)
            # The archive's own manifest.json lands beside Build as the local copy.
            self.check_install(self.v1, self.v1.manifest_bytes().decode(), "phase 1")
            exe = self.build_folder / "torvirush.exe"
            check.check(exe.exists() and exe.stat().st_mode & stat.S_IXUSR, "phase 1: torvirush.exe is executable")
            check.check(not (self.game_folder / "torvirush.zip").exists(), "phase 1: the archive is deleted")

            self.launch(run)
            self.close_with_page_button(run, "phase 1")
        finally:
            run.kill()
        log = self.log_path.read_text()
        check.check(f"[INFO] torvilauncher_lib: JS: Logging in with address {TEST_ADDRESS}" in log,
                    'phase 1: the log\'s "Logging in with address" line')
        check.equal(self.state.registrations, [compact_json({"username": PLAYER, "address": TEST_ADDRESS})],
                    "phase 1: the registration's exact body")

    def check_archive_requests(self, requests, size):
        check = self.checks
        mine = [r for r in requests if r["host"] == self.content_host and r["path"] == "/torvirush.zip"]
        expected = [{"method": "HEAD", "range": None, "status": 200, "bytes": 0}]
        for start in range(0, size, CHUNK):
            end = min(start + CHUNK, size)
            expected.append({"method": "GET", "range": f"bytes={start}-{end - 1}", "status": 206, "bytes": end - start})
        check.equal([{key: r[key] for key in ("method", "range", "status", "bytes")} for r in mine], expected,
                    "phase 1: HEAD, then three ranged GETs of the archive, each 206 with exactly its range")
        api = [(r["method"], r["path"]) for r in requests if r["host"] == self.api_host]
        check.check(("GET", "/v1/players/" + TEST_ADDRESS) in api and ("POST", "/v1/register") in api
                    and ("GET", "/v1/launcher-data") in api, "phase 1: lookup, registration and launcher data asked of the API", str(api))

    def launch(self, run):
        """Launch: "Starting..." for about five seconds, and the game records its start."""
        check = self.checks
        mark = run.mark()
        run.click(run.latest().button(text="Launch"))
        starting = run.wait_for(lambda s: s.button(text="Starting...") is not None, '"Starting..."', since=mark)
        check.check(starting.button(text="Starting...")["disabled"] and starting.shows("Launching..."),
                    'launch: "Launching..." with a disabled "Starting..." button', starting.text)
        back = self.wait_for_panel(run, "Ready to launch", "Launch", starting.index, timeout=30)
        seconds = (back.time_ms - starting.time_ms) / 1000
        check.check(LAUNCH_WAIT_SECONDS - 0.1 <= seconds <= LAUNCH_WAIT_SECONDS + 5,
                    f'launch: "Starting..." for about {LAUNCH_WAIT_SECONDS} s (was {seconds:.2f} s)')
        started = poll(lambda: self.marker.exists() and self.marker.read_text(), 10, "the game's start marker")
        check.equal(started, "started args=0\n", "launch: the game started once, without arguments")

    # Phase 2 --------------------------------------------------------------------------------

    def phase_update(self, world, display):
        check = self.checks
        self.state.publish(self.v2)
        before = len(world.requests())
        run = self.start_launcher(world, display)
        try:
            play_mark = self.press_play(run, self.sign_in(run, registered=True))
            available = self.wait_for_panel(run, "Update available", "Update Game", play_mark)
            update_mark = run.mark()
            run.click(available.button(text="Update Game"))
            done = self.wait_for_panel(run, "Ready to launch", "Launch", update_mark, timeout=60)
            screens = run.screens_since(update_mark)
            check.check(appear_in_order(screens, ["Downloading...", "1/2", "2/2", "Ready to launch"]),
                        "phase 2: the update counters 1/2 and 2/2",
                        "\n    ".join(s.text.replace("\n", " | ") for s in screens))
            check.check(not done.shows("2/2"), "phase 2: the counter is emptied once everything is current", done.text)
            self.screenshot("phase2-updated.png")

            content = [r for r in self.requests_since(world, before) if r["host"] == self.content_host]
            fetched = sorted({r["path"] for r in content if r["path"] != "/torvirush/manifest.json"})
            check.equal(fetched, ["/torvirush/Maps/arena.map", "/torvirush/config.json"],
                        "phase 2: only the changed and the new file are requested")
            check.check(all(r["status"] in (200, 206) for r in content), "phase 2: every content answer succeeded", str(content))
            check.check((self.build_folder / "Maps").is_dir(), "phase 2: the new folder Maps in Build")
            self.check_install(self.v2, self.v2.stored_manifest_text(), "phase 2")
            self.close_with_page_button(run, "phase 2")
        finally:
            run.kill()

    # Phase 3 --------------------------------------------------------------------------------

    def phase_faults(self, world, display):
        check = self.checks
        self.state.publish(self.v3)
        level = "Data/level1.dat"
        size = len(self.v3.files[level])
        run = self.start_launcher(world, display)
        try:
            play_mark = self.press_play(run, self.sign_in(run, registered=True))
            self.wait_for_panel(run, "Update available", "Update Game", play_mark)
            first_range = f"bytes=0-{CHUNK - 1}"
            # name, fault modes, the panel's message, what the level file's requests got
            faults = [
                ("no-length", ("no-length",), "Missing Content-Length", [("HEAD", None, 200)]),
                ("range-ignored", ("range-ignored",),
                 f"Chunk length mismatch: asked for {first_range} ({CHUNK} bytes), received {size} bytes",
                 [("HEAD", None, 200), ("GET", first_range, 200)]),
                ("416", ("416",), "HTTP error! status: 416", [("HEAD", None, 200), ("GET", first_range, 416)]),
                # The manifest turns into an HTML page while an update fails: the refresh after it
                # shows the JSON parser's complaint in place of the download's message.
                ("html-manifest", ("html-manifest", "416"), "JSON", [("HEAD", None, 200), ("GET", first_range, 416)]),
            ]
            for name, modes, message, requests in faults:
                self.state.set_faults(*modes)
                before = len(world.requests())
                screen = self.fail_once(run, name, lambda s, m=message: s.shows(m))
                seen = [(r["method"], r["range"], r["status"]) for r in self.requests_since(world, before)
                        if r["path"] == GAME_PREFIX + level]
                check.equal(seen, requests, f"{name}: the level file's requests and answers")
                self.after_fault(screen, name)
            check.check(not screen.shows("HTTP error! status: 416") and not screen.shows("Failed to check for game update"),
                        "html-manifest: the parser's own message is shown", screen.text)

            self.slow_answer(world, run, level, size)
            self.close_with_page_button(run, "phase 3")
        finally:
            run.kill()

    def fail_once(self, run, name, shows_message):
        """Presses the panel's button under the fault set now and waits for the error at rest."""
        mark = run.mark()
        button = next(b for b in (run.latest().button(text=t) for t in ("Update Game", "Retry")) if b)
        run.click(button)
        def failed(screen):
            retry = screen.button(text="Retry")
            return screen.shows("Error occurred") and shows_message(screen) and retry is not None and not retry["disabled"]
        return run.wait_for(failed, f"the {name} fault's message with an enabled Retry", 60, mark)

    def after_fault(self, screen, name):
        check = self.checks
        self.screenshot(f"phase3-{name}.png")
        self.check_install(self.v2, self.v2.stored_manifest_text(), f"{name}: nothing lost")
        leftovers = sorted(p.name for p in self.game_folder.iterdir() if p.name not in ("Build", "manifest.json", "userData.json"))
        check.equal(leftovers, [], f"{name}: nothing else in the game folder")

    def slow_answer(self, world, run, level, size):
        """A chunk that takes long only delays: the panel shows the progress so far, then ends
        current."""
        check = self.checks
        self.state.set_faults("slow")
        before = len(world.requests())
        mark = run.mark()
        run.click(run.latest().button(text="Retry"))
        poll(self.state.slow_reached.is_set, 60, "the held second chunk")
        first = progress_texts(level.rsplit("/", 1)[1], size)[1]
        full_width = max(bar["width"] for bar in (s.progress_bar() for s in run.screens) if bar and bar["value"] == "100")

        def first_chunk_drawn(screen):
            # The bar eases to its new width; the report after the easing ends has its final box.
            bar = screen.progress_bar()
            return screen.shows(first) and bar is not None and bar["width"] >= full_width * int(bar["value"]) // 100 - 2

        waiting = run.wait_for(first_chunk_drawn, "the first chunk's progress", since=mark)
        check.check(waiting.shows("Downloading...") and waiting.button(text="Downloading...")["disabled"],
                    "slow: downloading, the button disabled, while the answer is held", waiting.text)
        self.screenshot("phase3-slow.png")
        self.state.slow_release.set()
        done = self.wait_for_panel(run, "Ready to launch", "Launch", mark, timeout=60)
        check.check(not done.shows("Error occurred"), "slow: no error after a slow answer", done.text)
        seen = [(r["method"], r["range"], r["status"]) for r in self.requests_since(world, before)
                if r["path"] == GAME_PREFIX + level]
        check.equal(seen, [("HEAD", None, 200), *[("GET", f"bytes={start}-{min(start + CHUNK, size) - 1}", 206)
                                                  for start in range(0, size, CHUNK)]],
                    "slow: the level file in three ranges, each 206")
        self.check_install(self.v3, self.v3.stored_manifest_text(), "slow")

    # Screenshots --------------------------------------------------------------------------

    def screenshot(self, name):
        print("screenshot:", self.current.screenshot(name))

    # The whole road -----------------------------------------------------------------------

    def run(self):
        display = VirtualDisplay()
        try:
            with start_world(self.work / "world", make_handler(self.state), [self.api_host, self.content_host]) as world:
                for phase in (self.phase_fresh_install, self.phase_update, self.phase_faults):
                    try:
                        phase(world, display)
                    except DriveError as error:
                        self.checks.check(False, f"{phase.__name__}: {error}")
                        break
                refused = sorted({record["refused"] for record in world.proxy_log() if "refused" in record})
                print("hosts the proxy refused:", ", ".join(refused) or "none")
        finally:
            display.close()
        if self.log_path.exists():
            (self.out / "torvilauncher.log").write_text(self.log_path.read_text())
        return not self.checks.failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--settings", required=True, help="the build settings the page was built with")
    parser.add_argument("--out", required=True, help="folder for screenshots and the log")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="torvi-e2e-") as work:
        try:
            ok = Road(args, work).run()
        except Exception:
            traceback.print_exc()
            ok = False
    print("end-to-end road:", "passed" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

"""Drives the real launcher window under Xvfb the way a player would, for the end-to-end test.

- `VirtualDisplay`: an Xvfb server on a free display, ended on close.
- `LauncherRun`: one start of the launcher with a given environment; finds its window, follows
  the test page's screen reports in the log file, clicks at the positions they give, types with
  xdotool, takes screenshots, and waits for the process to end.

The test page's harness (frontend/e2e/harness.ts) writes one log line "JS: e2e-ui {json}" after
every change of the page; every wait here polls the log file for the line that shows what is
awaited, with a deadline, never a fixed sleep.
"""

import json
import os
import subprocess
import tempfile
import time
from pathlib import Path

SNAPSHOT_MARK = "JS: e2e-ui "
DRAWN_MARK = "JS: e2e-drawn "
WINDOW_TITLE = "Torvi Launcher"
POLL_SECONDS = 0.05


class DriveError(Exception):
    """A wait ran out or the window could not be driven; the road cannot go on."""


def poll(condition, timeout, what):
    """Calls `condition` until it gives a true value, which is returned; DriveError after
    `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise DriveError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(POLL_SECONDS)


class VirtualDisplay:
    def __init__(self):
        read_end, write_end = os.pipe()
        # -noreset: the server would reset when its last client leaves, and a launcher started in
        # that moment fails to initialise GTK.
        self._process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            self._process.kill()
            raise DriveError("Xvfb did not report its display")
        self.name = ":" + number
        # Only a display that answers a client is ready for the launcher's toolkit.
        poll(lambda: subprocess.run(["xdpyinfo"], env={**os.environ, "DISPLAY": self.name},
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0,
             10, f"the display {self.name} to answer")

    def env(self):
        return {"DISPLAY": self.name}

    def close(self):
        self._process.terminate()
        self._process.wait(10)


class Control(dict):
    """One control of a screen report: tag, role, text, label, disabled, focused, value, x, y,
    width, height."""

    @property
    def centre(self):
        return self["x"] + self["width"] // 2, self["y"] + self["height"] // 2


class Screen:
    """One screen report of the harness."""

    def __init__(self, record, index):
        self.index = index  # its place among the run's reports, for `since`
        self.seq = record["seq"]
        self.time_ms = record["time"]
        self.text = record["screen"]["text"]
        self.controls = [Control(control) for control in record["screen"]["controls"]]

    def shows(self, text):
        return text in self.text

    def control(self, tag, text=None, label=None):
        """The first drawn control with this tag whose text (or label) equals the one given."""
        for control in self.controls:
            if control["tag"] != tag:
                continue
            if text is not None and control["text"] != text:
                continue
            if label is not None and control["label"] != label:
                continue
            return control
        return None

    def button(self, text=None, label=None):
        return self.control("button", text, label)

    def progress_bar(self):
        return next((control for control in self.controls if control["role"] == "progressbar"), None)


class LauncherRun:
    def __init__(self, launcher, probe, env, log_path, output):
        self.probe = probe
        self.env = env
        self.log_path = Path(log_path)
        self.output = Path(output)
        self._log_offset = self.log_path.stat().st_size if self.log_path.exists() else 0
        self._pending = b""
        self.screens = []
        self.drawn_seq = 0
        self.stderr_file = tempfile.TemporaryFile()
        self.process = subprocess.Popen([launcher], env=env, stdout=subprocess.DEVNULL, stderr=self.stderr_file)
        self.origin = poll(self._window_origin, 30, "the launcher's window")

    # The window ---------------------------------------------------------------------------

    def _window_origin(self):
        if self.process.poll() is not None:
            raise DriveError(f"the launcher ended early with {self.process.returncode}: {self.stderr()}")
        described = subprocess.run([self.probe, "describe", WINDOW_TITLE], env=self.env, capture_output=True, text=True)
        if described.returncode != 0:
            return None
        values = dict(line.split("=", 1) for line in described.stdout.splitlines() if "=" in line)
        return int(values["x"]), int(values["y"])

    def stderr(self):
        self.stderr_file.seek(0)
        return self.stderr_file.read().decode("utf-8", "replace")

    def _xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True)

    def click(self, control):
        """Moves the pointer to the control's centre and clicks the main button."""
        x, y = control.centre
        self._xdotool("mousemove", str(self.origin[0] + x), str(self.origin[1] + y), "click", "1")

    def type_text(self, text):
        self._xdotool("type", "--delay", "30", text)

    def screenshot(self, name):
        """The window as the player sees it, saved in the output folder, once the window shows
        the latest reported screen (drawing can lag the page by seconds without a GPU); returns
        the path."""
        latest = self.latest()
        if latest is not None:
            poll(lambda: self.latest() and self.drawn_seq >= latest.seq, 60, f"the window to draw screen {latest.seq}")
        path = self.output / name
        x, y = self.origin
        subprocess.run(["import", "-window", "root", "-crop", f"1274x720+{x}+{y}", "+repage", str(path)],
                       env=self.env, check=True)
        return path

    # Screen reports -----------------------------------------------------------------------

    def _read_new_screens(self):
        if not self.log_path.exists():
            return
        with open(self.log_path, "rb") as log:
            log.seek(self._log_offset)
            data = log.read()
        self._log_offset += len(data)
        lines = (self._pending + data).split(b"\n")
        self._pending = lines.pop()  # a line still being written
        for line in lines:
            text = line.decode("utf-8", "replace")
            mark = text.find(SNAPSHOT_MARK)
            if mark >= 0:
                record = json.loads(text[mark + len(SNAPSHOT_MARK):])
                self.screens.append(Screen(record, len(self.screens)))
            mark = text.find(DRAWN_MARK)
            if mark >= 0:
                self.drawn_seq = max(self.drawn_seq, json.loads(text[mark + len(DRAWN_MARK):])["seq"])

    def latest(self):
        self._read_new_screens()
        return self.screens[-1] if self.screens else None

    def mark(self):
        """The index of the latest screen report so far, for `wait_for(since=...)`: taken before
        an action, it lets only the reports from that moment on count."""
        self._read_new_screens()
        return max(len(self.screens) - 1, 0)

    def wait_for(self, predicate, what, timeout=30, since=None):
        """The first screen report from `since` on (default: the latest one so far) for which
        `predicate` holds; DriveError when none comes in time, or when the launcher ends first."""
        start = self.mark() if since is None else since

        def found():
            self._read_new_screens()
            for screen in self.screens[start:]:
                if predicate(screen):
                    return screen
            if self.process.poll() is not None:
                raise DriveError(f"the launcher ended while waiting for {what}: {self.stderr()}")
            return None

        return poll(found, timeout, what)

    def wait_for_control(self, what, timeout=30, since=None, **match):
        """Waits for a drawn control matching `match` (tag, text, label) and gives it."""
        screen = self.wait_for(lambda s: s.control(**match) is not None, what, timeout, since)
        return screen.control(**match)

    def screens_since(self, index):
        self._read_new_screens()
        return self.screens[index:]

    # The end ------------------------------------------------------------------------------

    def wait_exit(self, timeout=30):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise DriveError("the launcher did not end after its window was closed")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

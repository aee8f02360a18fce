"""The maker's web API and content server as the launcher sees them, for the end-to-end test.

Served over https by the shared TLS fixture (tests/support/tls) as the production hosts: the API
host answers players, registration and the launcher data; the content host answers the game
archive at its root and the game's manifest and files under `torvirush/`. Content answers honour
HEAD (Content-Length) and single byte ranges (206 with exactly the range).

`MakerState` is shared with the test, which changes it between steps: the content version that
is published, the registered players, and the fault modes:
- "no-length": a content HEAD answers without Content-Length;
- "range-ignored": a ranged content GET answers 200 with the whole file;
- "416": a ranged content GET answers 416;
- "html-manifest": the manifest is an HTML page;
- "slow": the answer to the second chunk of a file waits until the test releases it.
"""

import hashlib
import json
import threading

from tls_fixture import RecordingHandler

API_PREFIX = "/v1/"
GAME_PREFIX = "/torvirush/"
ARCHIVE_PATH = "/torvirush.zip"
HOLD_LIMIT_SECONDS = 120


class MakerState:
    """What the fake service publishes and what it saw; safe for concurrent use by the server's
    connection threads and the test."""

    def __init__(self, api_host, content_host, launcher_data):
        self.api_host = api_host
        self.content_host = content_host
        self.launcher_data = dict(launcher_data)
        self.lock = threading.Lock()
        self.content = None  # a game_fixture.GameVersion
        self.archive = b""
        self.players = {}
        self.registrations = []  # the raw bodies of POST /v1/register, as text
        self.faults = set()
        self.slow_reached = threading.Event()
        self.slow_release = threading.Event()

    def publish(self, version, archive=None):
        """Publishes a content version; `archive` (bytes) becomes the archive and its hash the
        launcher data's zip_hash."""
        with self.lock:
            self.content = version
            if archive is not None:
                self.archive = archive
                self.launcher_data["zip_hash"] = hashlib.sha256(archive).hexdigest()

    def set_faults(self, *faults):
        with self.lock:
            self.faults = set(faults)
            self.slow_reached.clear()
            self.slow_release.clear()

    def has_fault(self, fault):
        with self.lock:
            return fault in self.faults


def make_handler(state):
    """The request handler class for one test's `MakerState`."""

    class MakerHandler(RecordingHandler):
        def do_GET(self):
            self._route()

        def do_HEAD(self):
            self._route()

        def do_POST(self):
            self._route()

        def _route(self):
            host = (self.headers.get("Host") or "").lower()
            if host == state.api_host and self.path.startswith(API_PREFIX):
                self._api(self.path[len(API_PREFIX):])
            elif host == state.content_host and self.path == ARCHIVE_PATH:
                self._content(state.archive)
            elif host == state.content_host and self.path == GAME_PREFIX + "manifest.json":
                self._manifest()
            elif host == state.content_host and self.path.startswith(GAME_PREFIX):
                with state.lock:
                    files = state.content.files if state.content else {}
                data = files.get(self.path[len(GAME_PREFIX):])
                self._content(data) if data is not None else self.send_error(404)
            else:
                self.send_error(404)

        # The web API: every answer is the JSON envelope with its "status".
        def _api(self, route):
            if self.command == "GET" and route.startswith("players/"):
                address = route[len("players/"):]
                with state.lock:
                    name = state.players.get(address)
                if name is None:
                    self.send_json({"status": "01", "message": "Player not found"})
                else:
                    self.send_json({"status": "00", "data": {"username": name}})
            elif self.command == "POST" and route == "register":
                text = self.body().decode("utf-8", "replace")
                with state.lock:
                    state.registrations.append(text)
                try:
                    request = json.loads(text)
                    username, address = request["username"], request["address"]
                except (ValueError, KeyError, TypeError):
                    self.send_json({"status": "02", "message": "Malformed registration"})
                    return
                with state.lock:
                    state.players[address] = username
                self.send_json({"status": "00", "message": "Registered"})
            elif self.command == "GET" and route == "launcher-data":
                with state.lock:
                    data = dict(state.launcher_data)
                self.send_json({"status": "00", "data": data})
            else:
                self.send_error(404)

        def _manifest(self):
            if state.has_fault("html-manifest"):
                self.send_bytes(b"<!doctype html><html><body><h1>Maintenance</h1></body></html>", "text/html")
                return
            with state.lock:
                manifest = state.content.manifest_bytes()
            self.send_bytes(manifest, "application/json")

        def _content(self, data):
            ranged = self.command == "GET" and self.headers.get("Range") is not None
            if self.command == "HEAD" and state.has_fault("no-length"):
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.end_headers()
            elif ranged and state.has_fault("range-ignored"):
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
            elif ranged and state.has_fault("416"):
                self.send_response(416)
                self.send_header("Content-Range", f"bytes */{len(data)}")
                self.send_header("Content-Length", "0")
                self.end_headers()
            else:
                if ranged and state.has_fault("slow") and not self.headers["Range"].startswith("bytes=0-"):
                    self._hold()
                self.send_bytes(data)

        def _hold(self):
            # Once per fault set: the first later chunk waits for the test, the rest run free.
            with state.lock:
                first = not state.slow_reached.is_set()
                state.slow_reached.set()
            if first:
                state.slow_release.wait(HOLD_LIMIT_SECONDS)

    return MakerHandler

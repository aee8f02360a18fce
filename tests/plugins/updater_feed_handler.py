"""The maker's update feed for the updater's tests, answering as the production API host through
the hermetic https world (tests/support/tls). Everything it answers is read from the folder in
the handler argument `folder` at each request, so a test changes the feed by writing files:

- GET /v1/launcher-latest: `feed-status` (a number) when present, answered with no body;
  otherwise `feed.json` as JSON.
- GET /downloads/<name>: the file <name> of the folder, 404 when there is none.
"""

from pathlib import Path

from tls_fixture import RecordingHandler


class UpdateFeed(RecordingHandler):
    def do_GET(self):
        folder = Path(self.args["folder"])
        if self.path == "/v1/launcher-latest":
            status_file = folder / "feed-status"
            if status_file.exists():
                status = int(status_file.read_text().strip())
                self.send_response(status)
                if status != 204:
                    self.send_header("Content-Length", "0")
                self.end_headers()
            else:
                self.send_bytes((folder / "feed.json").read_bytes(), "application/json")
            return
        name = self.path.removeprefix("/downloads/")
        target = folder / name
        if name != self.path and "/" not in name and target.is_file():
            self.send_bytes(target.read_bytes())
        else:
            self.send_error(404)

"""An append-only log of JSON records, one per line; safe for concurrent use."""

import json
import os
import threading


class JsonLines:
    def __init__(self, path):
        self.path = os.fspath(path)
        self._lock = threading.Lock()
        # Created at once so that readers can open it before the first record.
        with open(self.path, "ab"):
            pass

    def append(self, record):
        # ASCII-only JSON keeps hostile bytes escaped and every record on one line; one write
        # per record keeps lines whole for a reader polling the file.
        line = (json.dumps(record, sort_keys=True) + "\n").encode("ascii")
        with self._lock:
            fd = os.open(self.path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
            try:
                view = memoryview(line)
                while view:
                    view = view[os.write(fd, view):]
            finally:
                os.close(fd)

    def records(self):
        with open(self.path, "rb") as f:
            return [json.loads(line) for line in f if line.strip()]

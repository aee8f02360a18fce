"""An HTTP/1.1 server over TLS on 127.0.0.1 with keep-alive, and a base handler that records
every request and answers bytes with HEAD and single byte ranges.

Threads: the server accepts on its own thread and serves each connection on another; the TLS
handshake runs on the connection's thread, so a client that never finishes it holds up no one.
"""

import json
import re
import socket
import socketserver
import ssl
import sys
import threading
import traceback
from http.server import BaseHTTPRequestHandler

from tls_jsonl import JsonLines

# A Range header of "bytes=first-last" or "bytes=-suffix"; anything else (other units, several
# ranges, spaces) is ignored as the protocol allows, and the whole representation is sent.
_RANGE = re.compile(r"bytes=([0-9]{0,30})-([0-9]{0,30})")
UNSATISFIABLE = "unsatisfiable"


def byte_range(header, total):
    """(start, end) with `end` exclusive for a satisfiable range, UNSATISFIABLE, or None when the
    header is to be ignored."""
    match = _RANGE.fullmatch(header)
    if match is None or match.groups() == ("", ""):
        return None
    first, last = match.groups()
    if first == "":
        suffix = int(last)
        return (total - min(suffix, total), total) if suffix > 0 and total > 0 else UNSATISFIABLE
    start = int(first)
    if last != "" and int(last) < start:
        return None
    if start >= total:
        return UNSATISFIABLE
    return start, total if last == "" else min(int(last) + 1, total)


class RequestRejected(Exception):
    def __init__(self, status, reason):
        super().__init__(reason)
        self.status = status


class _CountingWriter:
    def __init__(self, raw):
        self._raw = raw
        self.count = 0

    def write(self, data):
        written = self._raw.write(data)
        self.count += len(data)
        return written

    def __getattr__(self, name):
        return getattr(self._raw, name)


class RecordingHandler(BaseHTTPRequestHandler):
    """Base for test handlers: writes one JSON record per request to `log` ({"method", "host",
    "path", "range", "status", "bytes"}, bytes being the body bytes sent), and answers with
    `send_bytes` / `send_json`. `args` holds the handler arguments (texts by name). Make a bound
    copy with `bind(log_path, **args)`."""

    protocol_version = "HTTP/1.1"
    timeout = 60  # an idle keep-alive connection ends after this many seconds
    max_body = 64 << 20
    log = None
    args = {}

    @classmethod
    def bind(cls, log_path, **args):
        return type(cls.__name__, (cls,), {"log": JsonLines(log_path), "args": dict(args)})

    # Answers -------------------------------------------------------------------------------

    def send_bytes(self, data, content_type="application/octet-stream", status=200, headers=()):
        """Answers `data`: HEAD gets the headers with the full Content-Length; a GET with one
        satisfiable byte range gets 206 with exactly that range and Content-Range; an
        unsatisfiable one gets 416 with "Content-Range: bytes */<length>"."""
        data = bytes(data)
        start, end, extra = 0, len(data), []
        spec = self.headers.get("Range")
        if status == 200 and self.command == "GET" and spec is not None:
            chosen = byte_range(spec, len(data))
            if chosen == UNSATISFIABLE:
                self.send_response(416)
                self.send_header("Content-Range", f"bytes */{len(data)}")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if chosen is not None:
                start, end = chosen
                status = 206
                extra.append(("Content-Range", f"bytes {start}-{end - 1}/{len(data)}"))
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(end - start))
        self.send_header("Accept-Ranges", "bytes")
        for name, value in [*extra, *headers]:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data[start:end])

    def send_json(self, value, status=200):
        self.send_bytes(json.dumps(value).encode(), "application/json", status)

    def body(self):
        """The request body (Content-Length bodies only). Raises RequestRejected, which answers
        400 or 413, for a chunked, malformed or too large body."""
        if self._body is None:
            if "Transfer-Encoding" in self.headers:
                raise RequestRejected(400, "chunked request bodies are not supported")
            length = self._content_length()
            if length is None:
                raise RequestRejected(400, "malformed Content-Length")
            if length > self.max_body:
                raise RequestRejected(413, "request body too large")
            self._body = self.rfile.read(length)
        return self._body

    # Machinery -----------------------------------------------------------------------------

    def setup(self):
        super().setup()
        self.wfile = _CountingWriter(self.wfile)

    def handle_one_request(self):
        # A timed-out read leaves the previous request's line behind; start each one clean.
        self.raw_requestline, self.command, self.path = b"", None, None
        self._status, self._body_start, self._body = None, None, None
        self.wfile.count = 0
        try:
            super().handle_one_request()
            if self.raw_requestline and self.command is not None:
                self._discard_unread_body()
        except RequestRejected as rejected:
            self._fail(rejected.status, str(rejected))
        except (ConnectionError, TimeoutError, ssl.SSLError):
            self.close_connection = True
        except Exception:  # a fault in the test's handler: answer 500 and say where
            traceback.print_exc(file=sys.stderr)
            self._fail(500, "handler failed")
        if self.raw_requestline and self.log is not None:
            self.log.append(self._record())

    def _fail(self, status, reason):
        self.close_connection = True
        if self._status is None:
            try:
                self.send_error(status, reason)
            except OSError:
                pass

    def _content_length(self):
        values = self.headers.get_all("Content-Length") or ["0"]
        if len(values) != 1 or not re.fullmatch(r"[0-9]{1,18}", values[0].strip()):
            return None
        return int(values[0])

    def _discard_unread_body(self):
        # An unread body would be read as the next request on this connection.
        if self._body is not None:
            return
        length = None if "Transfer-Encoding" in self.headers else self._content_length()
        if length is None or length > self.max_body:
            self.close_connection = True
        elif length:
            self.rfile.read(length)

    def _record(self):
        headers = getattr(self, "headers", None)
        sent = 0 if self._body_start is None else self.wfile.count - self._body_start
        return {"method": self.command, "host": headers.get("Host") if headers else None, "path": self.path,
                "range": headers.get("Range") if headers else None, "status": self._status, "bytes": sent}

    def send_response(self, code, message=None):
        self._status = code
        super().send_response(code, message)

    def end_headers(self):
        super().end_headers()
        self._body_start = self.wfile.count

    def log_message(self, format, *args):
        pass  # the JSON record is the log

    def log_error(self, format, *args):
        sys.stderr.write("https server: " + (format % args) + "\n")


class HttpsServer(socketserver.ThreadingMixIn, socketserver.TCPServer):
    """Serves `handler_class` over TLS with `cert`/`key` on 127.0.0.1:`port` until `close()`."""

    daemon_threads = True
    block_on_close = False
    handshake_timeout = 10

    def __init__(self, handler_class, cert, key):
        self._tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self._tls.load_cert_chain(cert, key)
        self._tls.set_alpn_protocols(["http/1.1"])
        self._open = set()
        self._lock = threading.Lock()
        self._closed = False
        super().__init__(("127.0.0.1", 0), handler_class)
        self.port = self.server_address[1]
        self._thread = threading.Thread(target=self.serve_forever, args=(0.05,), name=f"https-{self.port}", daemon=True)
        self._thread.start()

    def finish_request(self, request, client_address):
        request.settimeout(self.handshake_timeout)
        try:
            connection = self._tls.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError) as error:
            sys.stderr.write(f"https server: handshake with {client_address[0]}:{client_address[1]} failed: {error}\n")
            return
        with self._lock:
            self._open.add(connection)
        try:
            self.RequestHandlerClass(connection, client_address, self)
        except OSError:
            pass  # the client went away
        finally:
            with self._lock:
                self._open.discard(connection)
            connection.close()

    def close(self):
        with self._lock:
            if self._closed:
                return
            self._closed = True
        self.shutdown()
        self.server_close()
        with self._lock:
            for connection in list(self._open):
                try:
                    connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

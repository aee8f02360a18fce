"""An HTTP proxy on 127.0.0.1 that tunnels `CONNECT host:443` for the routed hosts only and
refuses everything else with 403. Every admitted tunnel and every refusal is one JSON record.

Threads: one to accept, one per client connection and one more per open tunnel; `close()` may
be called from any thread and ends the open tunnels too.
"""

import socket
import socketserver
import threading
from urllib.parse import urlsplit

from tls_hostnames import dns_name
from tls_jsonl import JsonLines

_HEAD_LIMIT = 16 * 1024
_FORBIDDEN = b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
_BAD_GATEWAY = b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
_ESTABLISHED = b"HTTP/1.1 200 Connection established\r\n\r\n"


def _read_head(connection):
    """The request head up to its blank line and whatever followed it, or (None, why)."""
    data = b""
    while (end := data.find(b"\r\n\r\n")) < 0 and len(data) <= _HEAD_LIMIT:
        chunk = connection.recv(4096)
        if not chunk:
            return None, "closed before a whole request" if data else ""
        data += chunk
    if end < 0 or end > _HEAD_LIMIT:
        return None, "request head too long"
    return data[:end].decode("latin-1"), data[end + 4:]


def _authority(method, target, head_lines):
    """The "host:port" a non-CONNECT request asked for, as near as it can be told."""
    try:
        url = urlsplit(target)
        if url.scheme and url.hostname:
            return f"{url.hostname}:{url.port or {'https': 443}.get(url.scheme, 80)}"
    except ValueError:
        pass
    for line in head_lines:
        name, _, value = line.partition(":")
        if name.strip().lower() == "host":
            return value.strip()
    return target


def _pump(source, sink, failed):
    try:
        while chunk := source.recv(65536):
            sink.sendall(chunk)
        sink.shutdown(socket.SHUT_WR)
    except OSError:
        # One side broke: end both so the other direction's read returns too.
        failed.set()
        for end in (source, sink):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class _Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    block_on_close = False


class _Client(socketserver.BaseRequestHandler):
    def handle(self):
        self.server.proxy._serve(self.request)


class ConnectProxy:
    """`routes`: {host: (ip, port)}; `log_path`: the JSON-lines file. Listens on `port`."""

    read_timeout = 30  # seconds a client may take over its request head

    def __init__(self, routes, log_path):
        self._routes = {dns_name(host): (ip, int(port)) for host, (ip, port) in routes.items()}
        self.log = JsonLines(log_path)
        self._open = set()
        self._lock = threading.Lock()
        self._closed = False
        self._server = _Server(("127.0.0.1", 0), _Client)
        self._server.proxy = self
        self.port = self._server.server_address[1]
        self.url = f"http://127.0.0.1:{self.port}"
        threading.Thread(target=self._server.serve_forever, args=(0.05,), name=f"proxy-{self.port}", daemon=True).start()

    def _route(self, target):
        """The routed address for a CONNECT target, or None. The port must read exactly "443"."""
        host, colon, port = target.rpartition(":")
        if not colon or port != "443":
            return None
        try:
            return self._routes.get(dns_name(host))
        except ValueError:
            return None

    def _serve(self, client):
        with self._lock:
            if self._closed:
                return
            self._open.add(client)
        try:
            client.settimeout(self.read_timeout)
            head, rest = _read_head(client)
            if head is None:
                if rest:
                    self.log.append({"refused": "", "reason": rest})
                    client.sendall(_FORBIDDEN)
                return
            lines = head.split("\r\n")
            parts = lines[0].split(" ")
            method, target = parts[0], parts[1] if len(parts) > 1 else ""
            route = self._route(target) if method == "CONNECT" and len(parts) == 3 else None
            if route is None:
                refused = target if method == "CONNECT" else _authority(method, target, lines[1:])
                self.log.append({"refused": refused, "method": method})
                client.sendall(_FORBIDDEN)
                return
            self._tunnel(client, target, route, rest)
        except OSError:
            pass  # the client went away
        finally:
            with self._lock:
                self._open.discard(client)
            client.close()

    def _tunnel(self, client, target, route, rest):
        to = f"{route[0]}:{route[1]}"
        try:
            upstream = socket.create_connection(route, timeout=self.read_timeout)
        except OSError as error:
            self.log.append({"failed": target, "to": to, "error": str(error)})
            client.sendall(_BAD_GATEWAY)
            return
        with self._lock:
            self._open.add(upstream)
        try:
            # Logged before the client hears of it, so a test that saw the tunnel finds its record.
            self.log.append({"tunnel": target, "to": to})
            client.sendall(_ESTABLISHED)
            if rest:
                upstream.sendall(rest)
            client.settimeout(None)
            upstream.settimeout(None)
            failed = threading.Event()
            back = threading.Thread(target=_pump, args=(upstream, client, failed), daemon=True)
            back.start()
            _pump(client, upstream, failed)
            back.join()
        finally:
            with self._lock:
                self._open.discard(upstream)
            upstream.close()

    def close(self):
        with self._lock:
            if self._closed:
                return
            self._closed = True
            open_sockets = list(self._open)
        self._server.shutdown()
        self._server.server_close()
        for end in open_sockets:
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

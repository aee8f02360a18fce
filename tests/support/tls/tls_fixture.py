"""A hermetic https world on loopback that the launcher reaches as the production hosts.

No host name or grant changes for tests: the launcher's HTTP stack honours `https_proxy` (it asks
the proxy to CONNECT) and `SSL_CERT_FILE`. This module makes a per-run CA, a certificate for the
production host names, an HTTPS server answering as those hosts and a proxy that tunnels only
to it, and hands back the environment to start the launcher with.

From Python (put this folder on sys.path):

    from tls_fixture import RecordingHandler, start_world

    class Maker(RecordingHandler):
        def do_GET(self):           # do_HEAD = do_GET gives HEAD with Content-Length
            if self.path == "/v1/launcher-data":
                self.send_json({"status": "00", "version": "1.0.0"})
            elif self.path == "/torvirush.zip":
                self.send_bytes(archive)        # ranges: 206 / 416 handled here
            else:
                self.send_error(404)
        do_HEAD = do_GET

    with start_world(folder, Maker, ["api.torvi.games", "torvi.games"], {"mode": "slow"}) as world:
        subprocess.run([launcher], env={**os.environ, **world.env})
        world.requests()    # one dict per request: method, host, path, range, status, bytes
        world.proxy_log()   # {"tunnel": "host:443", "to": ...} or {"refused": "host:port", ...}

From a shell test:

    python3 tests/support/tls/serve.py --handler my_handler.py:Maker \
        --hosts api.torvi.games,torvi.games --out "$dir" [--handler-arg mode=slow ...] > "$dir/out" &
    until grep -qx ready "$dir/out"; do sleep 0.1; done    # (and give up if it exited)
    . "$dir/env"; start the launcher ...; kill -TERM $!

which writes `$dir/env` (export lines), `$dir/requests.jsonl` and `$dir/proxy.jsonl`.

Pieces, for tests that need them alone:
- `TestCA(folder)`: `.ca_file` (PEM, for SSL_CERT_FILE) and `.issue(hosts) -> (cert, key)`.
- `ConnectProxy(routes, log_path)`: {host: (ip, port)}; admits `CONNECT host:443` for those
  hosts only; any other host, port or method gets 403 and a `refused` record. `.port`, `.close()`.
- `HttpsServer(handler_class, cert, key)`: threading HTTP/1.1 with keep-alive over TLS on
  127.0.0.1. `.port`, `.close()`.
- `RecordingHandler`: base handler; `bind(log_path, **args)` gives a copy that records to that
  file and sees `self.args`; `send_bytes`, `send_json`, `body()`.

Handler arguments arrive as `self.args` (texts by name). Host names must be plain DNS names.
The environment also points `http_proxy` at the proxy, so a plain-http request is refused and
recorded instead of leaving the machine, empties `no_proxy`/`NO_PROXY`, and sets
`CURL_CA_BUNDLE` to the CA as well, since the curl command reads that before SSL_CERT_FILE.
"""

import os
from pathlib import Path

from tls_ca import TestCA
from tls_proxy import ConnectProxy
from tls_server import HttpsServer, RecordingHandler, byte_range
from tls_jsonl import JsonLines

__all__ = ["TestCA", "ConnectProxy", "HttpsServer", "RecordingHandler", "World", "start_world", "byte_range"]


class World:
    """CA, one leaf for `hosts`, one HTTPS server with `handler_class` (a RecordingHandler
    subclass) bound to `folder`/requests.jsonl and `handler_args`, and a proxy routing the hosts
    to it, logging to `folder`/proxy.jsonl. `env` is what to add to the launcher's environment."""

    def __init__(self, folder, handler_class, hosts, handler_args=None):
        if not (isinstance(handler_class, type) and issubclass(handler_class, RecordingHandler)):
            raise TypeError("the handler must derive from RecordingHandler")
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.requests_log = self.folder / "requests.jsonl"
        self.proxy_log_path = self.folder / "proxy.jsonl"
        self.ca = TestCA(self.folder / "ca")
        self.cert, self.key = self.ca.issue(hosts)
        handler = handler_class.bind(self.requests_log, **(handler_args or {}))
        self.server = HttpsServer(handler, self.cert, self.key)
        try:
            self.proxy = ConnectProxy({host: ("127.0.0.1", self.server.port) for host in hosts}, self.proxy_log_path)
        except BaseException:
            self.server.close()
            raise
        self.env = {
            "https_proxy": self.proxy.url,
            "HTTPS_PROXY": self.proxy.url,
            "http_proxy": self.proxy.url,
            "no_proxy": "",
            "NO_PROXY": "",
            "SSL_CERT_FILE": self.ca.ca_file,
            "CURL_CA_BUNDLE": self.ca.ca_file,
        }

    def requests(self):
        return JsonLines(self.requests_log).records()

    def proxy_log(self):
        return JsonLines(self.proxy_log_path).records()

    def close(self):
        self.proxy.close()
        self.server.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def start_world(folder, handler_class, hosts, handler_args=None):
    return World(os.fspath(folder), handler_class, list(hosts), handler_args)

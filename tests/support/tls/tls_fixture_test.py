#!/usr/bin/env python3
"""The https world checked with the real curl command and openssl as oracles."""

import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from pattern_handler import PatternHandler, byte_pattern  # noqa: E402
from tls_fixture import TestCA, start_world  # noqa: E402

HOSTS = ["api.example", "files.example"]
# Variables of the caller's environment that would decide trust or proxying behind our back.
_CALLER_ONLY = {"https_proxy", "http_proxy", "all_proxy", "no_proxy", "ssl_cert_file", "ssl_cert_dir", "curl_ca_bundle"}


def clean_env(extra=None):
    env = {k: v for k, v in os.environ.items() if k.lower() not in _CALLER_ONLY}
    return {**env, **(extra or {})}


def curl(env, *args):
    # -q first: no ~/.curlrc.
    return subprocess.run(["curl", "-q", "--silent", "--show-error", "--max-time", "30", *args],
                          env=env, capture_output=True, timeout=60)


def connect_raw(port, data):
    """Sends `data` to 127.0.0.1:`port` and returns the answer's first line (empty if none)."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as raw:
        raw.sendall(data)
        answer = b""
        while b"\r\n" not in answer:
            chunk = raw.recv(4096)
            if not chunk:
                break
            answer += chunk
        return answer.split(b"\r\n", 1)[0].decode("latin-1")


class WorldTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(self.enterContext(tempfile.TemporaryDirectory()))
        self.world = self.enterContext(start_world(self.folder, PatternHandler, HOSTS, {"/greeting": "hello from api"}))
        self.env = clean_env(self.world.env)

    def test_routed_hosts_answer_by_name_on_kept_alive_tunnels(self):
        # Two requests on one invocation: one tunnel, one TLS connection, two requests. The POST's
        # unread body must not be taken for the next request on that connection.
        out = [self.folder / "a", self.folder / "b"]
        done = curl(self.env, "-o", out[0], "-d", "unread body", "https://api.example/greeting",
                    "--next", "-o", out[1], "https://api.example/pattern/10")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(out[0].read_bytes(), b"hello from api")
        self.assertEqual(out[1].read_bytes(), byte_pattern(10))
        (self.folder / "post").write_bytes(b"a\0b\r\n")
        done = curl(self.env, "https://FILES.example/echo", "--data-binary", f"@{self.folder / 'post'}")
        self.assertEqual((done.returncode, done.stdout), (0, b"a\0b\r\n"), done.stderr)

        # Host names compare without case; the records keep them as the client wrote them.
        self.assertEqual(self.world.proxy_log(), [
            {"tunnel": "api.example:443", "to": f"127.0.0.1:{self.world.server.port}"},
            {"tunnel": "FILES.example:443", "to": f"127.0.0.1:{self.world.server.port}"}])
        self.assertEqual(self.world.requests(), [
            {"method": "POST", "host": "api.example", "path": "/greeting", "range": None, "status": 200, "bytes": 14},
            {"method": "GET", "host": "api.example", "path": "/pattern/10", "range": None, "status": 200, "bytes": 10},
            {"method": "POST", "host": "FILES.example", "path": "/echo", "range": None, "status": 200, "bytes": 5}])

    def test_head_and_byte_ranges(self):
        content = byte_pattern(1000)
        cases = [
            # (Range header, status, expected body, Content-Range)
            ("bytes=0-0", 206, content[0:1], "bytes 0-0/1000"),
            ("bytes=250-749", 206, content[250:750], "bytes 250-749/1000"),
            ("bytes=990-", 206, content[990:], "bytes 990-999/1000"),
            ("bytes=-5", 206, content[995:], "bytes 995-999/1000"),
            ("bytes=995-5000", 206, content[995:], "bytes 995-999/1000"),
            ("bytes=1000-", 416, b"", "bytes */1000"),
            ("bytes=-0", 416, b"", "bytes */1000"),
            # Ignored, as the protocol allows: the whole content with 200.
            ("bytes=5-2", 200, content, None),
            ("bytes=0-1,5-6", 200, content, None),
            ("items=0-1", 200, content, None),
            ("bytes=-", 200, content, None),
            (None, 200, content, None),
        ]
        for header, status, body, content_range in cases:
            with self.subTest(range=header):
                headers = self.folder / "headers"
                args = ["--suppress-connect-headers", "-D", headers, "-o", self.folder / "body",
                        "https://files.example/pattern/1000"]
                done = curl(self.env, *args, *(["-H", f"Range: {header}"] if header else []))
                self.assertEqual(done.returncode, 0, done.stderr)
                status_line, *fields = headers.read_bytes().decode("latin-1").strip().split("\r\n")
                fields = dict(f.split(": ", 1) for f in fields)
                self.assertEqual(int(status_line.split()[1]), status)
                self.assertEqual((self.folder / "body").read_bytes(), body)
                self.assertEqual(fields["Content-Length"], str(len(body)))
                self.assertEqual(fields.get("Content-Range"), content_range)
                record = self.world.requests()[-1]
                self.assertEqual((record["range"], record["status"], record["bytes"]), (header, status, len(body)))

        done = curl(self.env, "-I", "https://files.example/pattern/1000")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"content-length: 1000\r\n", done.stdout.lower())
        self.assertEqual(self.world.requests()[-1]["method"], "HEAD")
        self.assertEqual(self.world.requests()[-1]["bytes"], 0)

    def test_everything_but_routed_connects_is_refused_and_logged(self):
        through_curl = [
            ("https://other.example/", "other.example:443", "CONNECT"),
            ("https://api.example:8443/", "api.example:8443", "CONNECT"),
            ("https://api.example.attacker.example/", "api.example.attacker.example:443", "CONNECT"),
            ("http://api.example/plain", "api.example:80", "GET"),
        ]
        for url, refused, method in through_curl:
            with self.subTest(url=url):
                done = curl(self.env, "-o", os.devnull, "-w", "%{http_code} %{http_connect}", url)
                # curl reports a refused tunnel as a failure, a refused plain request as its status.
                self.assertIn(done.stdout.decode(), ["000 403", "403 000"])
                self.assertEqual(self.world.proxy_log()[-1], {"refused": refused, "method": method})

        raw = [
            (b"CONNECT api.example:0443 HTTP/1.1\r\n\r\n", "api.example:0443"),
            (b"CONNECT api.example.:443 HTTP/1.1\r\n\r\n", "api.example.:443"),
            (b"CONNECT api.example:443@other.example:443 HTTP/1.1\r\n\r\n", "api.example:443@other.example:443"),
            (b"CONNECT api.example\x00.other:443 HTTP/1.1\r\n\r\n", "api.example\x00.other:443"),
            (b"CONNECT \xe2\x84\xaapi.example:443 HTTP/1.1\r\n\r\n", "\xe2\x84\xaapi.example:443"),
            (b"CONNECT [::1]:443 HTTP/1.1\r\n\r\n", "[::1]:443"),
            (b"CONNECT 127.0.0.1:443 HTTP/1.1\r\n\r\n", "127.0.0.1:443"),
            (b"CONNECT api.example:443\r\n\r\n", "api.example:443"),
            (b"GET /x HTTP/1.1\r\nHost: files.example\r\n\r\n", "files.example"),
        ]
        for request, refused in raw:
            with self.subTest(request=request):
                self.assertEqual(connect_raw(self.world.proxy.port, request), "HTTP/1.1 403 Forbidden")
                self.assertEqual(self.world.proxy_log()[-1]["refused"], refused)
        too_long = b"CONNECT api.example:443 HTTP/1.1\r\nX: " + b"a" * 20000 + b"\r\n\r\n"
        self.assertEqual(connect_raw(self.world.proxy.port, too_long), "HTTP/1.1 403 Forbidden")
        self.assertEqual(self.world.proxy_log()[-1], {"refused": "", "reason": "request head too long"})

        self.assertFalse([r for r in self.world.proxy_log() if "tunnel" in r])
        self.assertEqual(self.world.requests(), [])

    def test_without_the_ca_file_tls_fails(self):
        env = {k: v for k, v in self.env.items() if k not in ("SSL_CERT_FILE", "CURL_CA_BUNDLE")}
        done = curl(env, "https://api.example/greeting")
        self.assertEqual(done.returncode, 60, done.stderr)  # peer certificate cannot be authenticated
        self.assertEqual(self.world.proxy_log(), [
            {"tunnel": "api.example:443", "to": f"127.0.0.1:{self.world.server.port}"}])
        self.assertEqual(self.world.requests(), [])

    def test_clients_that_stall_or_leave_early_hold_up_no_one(self):
        server, proxy = self.world.server.port, self.world.proxy.port
        # Longer than curl waits, so a stalled client that held up the others would fail it.
        self.world.server.handshake_timeout = self.world.proxy.read_timeout = 600
        stalled = [socket.create_connection(("127.0.0.1", port)) for port in (server, proxy)]
        self.addCleanup(lambda: [s.close() for s in stalled])
        stalled[1].sendall(b"CONNECT api.exa")  # half a request, then silence
        leaving = [
            (proxy, b""),
            (proxy, b"CONNECT api.example:443 HTTP/1.1\r\n\r\n"),  # tunnel opened, then gone
            (server, b"\x16\x03\x01\x02\x00garbage"),  # a broken TLS hello
            (server, b"GET / HTTP/1.1\r\n\r\n"),  # plain text to the TLS port
        ]
        for port, data in leaving:
            with socket.create_connection(("127.0.0.1", port)) as early:
                early.sendall(data)
        done = curl(self.env, "https://api.example/greeting")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, b"hello from api")


class TestCATest(unittest.TestCase):
    def test_leaf_names_chain_and_validity_as_openssl_sees_them(self):
        with tempfile.TemporaryDirectory() as folder:
            ca = TestCA(folder)
            cert, key = ca.issue(["a.example", "B.Example"])
            verify = subprocess.run(["openssl", "verify", "-purpose", "sslserver", "-CAfile", ca.ca_file, cert],
                                    capture_output=True, text=True)
            self.assertEqual(verify.returncode, 0, verify.stderr)
            names = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-ext", "subjectAltName"],
                                   capture_output=True, text=True, check=True).stdout
            self.assertEqual(names.split("\n", 1)[1].strip(), "DNS:a.example, DNS:b.example")
            for path in (ca.ca_file, cert):
                # Valid now, gone within three days.
                for seconds, valid in ((0, 0), (3 * 86400, 1)):
                    end = subprocess.run(["openssl", "x509", "-in", path, "-noout", "-checkend", str(seconds)],
                                         capture_output=True)
                    self.assertEqual(end.returncode, valid, (path, seconds))
            matches = subprocess.run(["openssl", "pkey", "-in", key, "-pubout"], capture_output=True, check=True).stdout
            self.assertEqual(matches, subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-pubkey"],
                                                     capture_output=True, check=True).stdout)
            self.assertEqual(os.stat(key).st_mode & 0o077, 0)

    def test_names_that_are_no_plain_dns_names_are_refused(self):
        hostile = [
            "", "a..example", ".example", "a.example.", "-a.example", "a-.example", "a_b.example",
            "a.example,DNS:evil.example", "a.example\nsubjectAltName = DNS:evil.example",
            "a.example\x00.evil", "a example", "*.example", "\u212apple.example", "ex\u00e4mple.de",
            "a" * 64 + ".example", "127.0.0.1", "a.example:443", "a.example/", "[::1]",
        ]
        with tempfile.TemporaryDirectory() as folder:
            ca = TestCA(folder)
            for name in hostile:
                with self.subTest(name=name):
                    with self.assertRaises(ValueError):
                        ca.issue(["ok.example", name])
            for hosts in ([], "a.example"):
                with self.subTest(hosts=hosts), self.assertRaises(ValueError):
                    ca.issue(hosts)
            self.assertEqual(sorted(p.name for p in Path(folder).glob("leaf-*")), [])


class ServeCommandTest(unittest.TestCase):
    def serve(self, folder, *args):
        return subprocess.Popen([sys.executable, HERE / "serve.py", "--out", folder, *args],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def test_shell_sources_the_env_and_reaches_the_world_until_sigterm(self):
        with tempfile.TemporaryDirectory() as folder:
            serving = self.serve(folder, "--handler", f"{HERE / 'pattern_handler.py'}:PatternHandler",
                                 "--hosts", "api.example,files.example", "--handler-arg", "/v=it's a=b")
            self.addCleanup(serving.kill)
            self.assertEqual(serving.stdout.readline(), "ready\n")
            script = '. "$1/env" && curl -q -sS https://files.example/v'
            done = subprocess.run(["bash", "-c", script, "bash", folder], env=clean_env(), capture_output=True,
                                  text=True, timeout=60)
            self.assertEqual((done.returncode, done.stdout), (0, "it's a=b"), done.stderr)
            serving.send_signal(signal.SIGTERM)
            serving.communicate(timeout=30)
            self.assertEqual(serving.returncode, 0)
            requests = Path(folder, "requests.jsonl").read_text()
            self.assertIn('"host": "files.example", "method": "GET", "path": "/v"', requests)
            self.assertIn('"tunnel": "files.example:443"', Path(folder, "proxy.jsonl").read_text())

    def test_bad_arguments_fail_before_ready(self):
        handler = f"{HERE / 'pattern_handler.py'}:PatternHandler"
        cases = [
            (["--handler", str(HERE / "pattern_handler.py"), "--hosts", "a.example"], "--handler wants"),
            (["--handler", f"{HERE / 'pattern_handler.py'}:Missing", "--hosts", "a.example"], "no RecordingHandler"),
            (["--handler", f"{HERE / 'tls_fixture.py'}:TestCA", "--hosts", "a.example"], "no RecordingHandler"),
            (["--handler", "/nonexistent.py:X", "--hosts", "a.example"], "no handler module"),
            (["--handler", handler, "--hosts", "a.example,evil,DNS:x"], "not a DNS name"),
            (["--handler", handler, "--hosts", "a.example", "--handler-arg", "novalue"], "--handler-arg wants"),
        ]
        for args, message in cases:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as folder:
                serving = self.serve(folder, *args)
                out, err = serving.communicate(timeout=60)
                self.assertEqual((serving.returncode, out), (1, ""))
                self.assertIn(message, err)
                self.assertFalse(Path(folder, "env").exists())


if __name__ == "__main__":
    unittest.main()

"""A per-run certificate authority made with the openssl command. Safe for concurrent use."""

import itertools
import os
import secrets
import subprocess
import threading
from pathlib import Path

from tls_hostnames import dns_name

# Long enough for any test run, short enough that a leaked key is worth nothing.
VALID_DAYS = 2


def _openssl(*args):
    done = subprocess.run(["openssl", *map(str, args)], capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"openssl {args[0]} failed: {done.stderr.strip()}")


def _private_key(path):
    _openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", path)
    os.chmod(path, 0o600)


def _write(path, text):
    Path(path).write_text(text, encoding="ascii")


class TestCA:
    """A CA made in `folder`: `ca_file` is its certificate (PEM) to hand to clients as
    SSL_CERT_FILE; `issue(hosts)` signs a leaf for those DNS names."""

    __test__ = False  # not a test case, whatever a test runner guesses from the name

    def __init__(self, folder):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.key_file = str(self.folder / "ca-key.pem")
        self.ca_file = str(self.folder / "ca.pem")
        self._serials = itertools.count(1)
        self._lock = threading.Lock()
        # Our own config, so the system's openssl.cnf adds no extensions of its own.
        config = self.folder / "ca.cnf"
        _write(config, "[req]\nprompt = no\ndistinguished_name = dn\nx509_extensions = ca\n"
                       f"[dn]\nCN = Torvi test CA {secrets.token_hex(4)}\n"
                       "[ca]\nbasicConstraints = critical, CA:TRUE, pathlen:0\n"
                       "keyUsage = critical, keyCertSign, cRLSign\nsubjectKeyIdentifier = hash\n")
        _private_key(self.key_file)
        _openssl("req", "-config", config, "-x509", "-new", "-sha256", "-key", self.key_file,
                 "-days", VALID_DAYS, "-out", self.ca_file)

    def issue(self, hosts):
        """Returns (cert_path, key_path) of a new leaf whose subjectAltName lists `hosts`.
        Raises ValueError for an empty list or any text that is not a plain DNS name."""
        if isinstance(hosts, str):
            raise ValueError("hosts must be a list of names, not one text")
        names = [dns_name(host) for host in hosts]
        if not names:
            raise ValueError("a certificate needs at least one host name")
        with self._lock:
            number = next(self._serials)
        stem = self.folder / f"leaf-{number}"
        key, request, cert = (f"{stem}-key.pem", f"{stem}.csr", f"{stem}.pem")
        config = f"{stem}.cnf"
        _write(config, f"[req]\nprompt = no\ndistinguished_name = dn\n[dn]\nCN = {names[0]}\n"
                       "[leaf]\nbasicConstraints = critical, CA:FALSE\n"
                       "keyUsage = critical, digitalSignature\nextendedKeyUsage = serverAuth\n"
                       "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n"
                       "subjectAltName = " + ", ".join(f"DNS:{name}" for name in names) + "\n")
        _private_key(key)
        _openssl("req", "-config", config, "-new", "-key", key, "-out", request)
        _openssl("x509", "-req", "-sha256", "-in", request, "-CA", self.ca_file, "-CAkey", self.key_file,
                 "-set_serial", secrets.randbits(63) | 1, "-days", VALID_DAYS,
                 "-extfile", config, "-extensions", "leaf", "-out", cert)
        return cert, key

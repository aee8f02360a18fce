"""Checks the host names that go into certificates and proxy routes; shared by both so that the
name a certificate is issued for is the name the proxy admits."""

import re

_LABEL = re.compile(r"[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?")


def dns_name(text):
    """Returns `text` as a lower-case DNS name, or raises ValueError.

    Only plain ASCII names of letters, digits, hyphens and dots are accepted: no trailing dot, no
    wildcard, no IP address, nothing that a config file or a URL parser could read as a separator.
    The ASCII check comes before lowering, since str.lower() maps some non-ASCII letters (the
    Kelvin sign) onto ASCII ones.
    """
    if not isinstance(text, str) or not text.isascii() or not 0 < len(text) <= 253:
        raise ValueError(f"not a DNS name: {text!r}")
    name = text.lower()
    labels = name.split(".")
    if not all(_LABEL.fullmatch(label) for label in labels) or labels[-1].isdigit():
        raise ValueError(f"not a DNS name: {text!r}")
    return name

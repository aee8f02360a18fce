#!/usr/bin/env python3
"""Starts the hermetic https world for a shell-driven test (see tls_fixture.py): writes
OUT/env, OUT/requests.jsonl and OUT/proxy.jsonl, prints "ready" once listening and runs until
SIGTERM or SIGINT."""

import argparse
import importlib.util
import os
import shlex
import signal
import sys
from pathlib import Path

from tls_fixture import RecordingHandler, start_world


def load_handler(spec):
    path, colon, name = spec.rpartition(":")
    if not colon or not path or not name:
        raise ValueError(f"--handler wants path/to/module.py:ClassName, not {spec!r}")
    module_spec = importlib.util.spec_from_file_location(f"tls_handler_{Path(path).stem}", path)
    if module_spec is None or not os.path.isfile(path):
        raise ValueError(f"no handler module at {path}")
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    handler = getattr(module, name, None)
    if not (isinstance(handler, type) and issubclass(handler, RecordingHandler)):
        raise ValueError(f"{name} in {path} is no RecordingHandler class")
    return handler


def handler_args(pairs):
    args = {}
    for pair in pairs:
        name, equals, value = pair.partition("=")
        if not equals or not name:
            raise ValueError(f"--handler-arg wants name=value, not {pair!r}")
        args[name] = value
    return args


def write_env(folder, env):
    # Whole or absent: written aside, then renamed into place.
    temporary = folder / "env.part"
    temporary.write_text("".join(f"export {name}={shlex.quote(value)}\n" for name, value in env.items()))
    temporary.replace(folder / "env")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--handler", required=True, help="path/to/module.py:ClassName")
    parser.add_argument("--hosts", required=True, help="comma-separated host names")
    parser.add_argument("--out", required=True, help="folder for env, requests.jsonl, proxy.jsonl")
    parser.add_argument("--handler-arg", action="append", default=[], metavar="NAME=VALUE")
    options = parser.parse_args()
    # Blocked before any thread starts, so every thread inherits the mask and sigwait gets them.
    stop_signals = {signal.SIGTERM, signal.SIGINT}
    signal.pthread_sigmask(signal.SIG_BLOCK, stop_signals)
    try:
        handler = load_handler(options.handler)
        args = handler_args(options.handler_arg)
        out = Path(options.out)
        world = start_world(out, handler, options.hosts.split(","), args)
    except (ValueError, TypeError, OSError, RuntimeError) as error:
        print(f"serve.py: {error}", file=sys.stderr)
        return 1
    with world:
        write_env(out, world.env)
        print("ready", flush=True)
        signal.sigwait(stop_signals)
    return 0


if __name__ == "__main__":
    sys.exit(main())

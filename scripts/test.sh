#!/usr/bin/env bash
# Sets up, builds and runs every test tier: unit and integration tests (CTest), the front end's
# tests (Vitest), the window tests under Xvfb, the fuzz harnesses for about a minute, the unit
# tests again under ASan and UBSan, and the Release build with the per-user install and uninstall.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/build.sh default

echo "== C++ tests (unit, integration, window)"
ctest --test-dir build/default --output-on-failure -j "$jobs"

echo "== Front-end tests"
(cd frontend && npm test)

echo "== Fuzz harnesses (bounded run)"
scripts/fuzz.sh 60

echo "== Sanitizer build (ASan + UBSan), unit tests"
cmake --preset asan
cmake --build --preset asan
ctest --test-dir build/asan --output-on-failure -j "$jobs" -L unit

echo "== Release build, per-user install and uninstall"
tests/install/install_roundtrip_test.sh

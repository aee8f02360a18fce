#!/usr/bin/env bash
# Installs the dependencies, then configures and builds everything (front end included) with the
# given CMake preset (default: "default").
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"

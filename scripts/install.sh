#!/usr/bin/env bash
# Builds the launcher for release and installs it for the current user: the executable in
# <prefix>/bin, a desktop entry and the icons under <prefix>/share. The default prefix is
# ~/.local; the launcher's self-update replaces the executable installed there.
#   scripts/install.sh [--prefix DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
prefix="$HOME/.local"
while (($# > 0)); do
  case $1 in
    --prefix) prefix=${2:?--prefix needs a folder}; shift 2 ;;
    *) echo "usage: scripts/install.sh [--prefix DIR]" >&2; exit 2 ;;
  esac
done
scripts/install-deps.sh
cmake --preset release
cmake --build --preset release
cmake --install build/release --prefix "$prefix"
echo "Installed to $prefix (start it with $prefix/bin/torvilauncher or from the desktop's menu)."

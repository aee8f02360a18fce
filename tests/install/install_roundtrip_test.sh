#!/usr/bin/env bash
# The per-user install from the README: scripts/install.sh builds the Release preset (warnings
# not fatal, as for a packager or user) and installs into a prefix; the files are the launcher,
# a valid desktop entry naming it, and the icons in the XDG icon theme; scripts/uninstall.sh then
# leaves the prefix empty. The prefix holds a blank, as home folders may.
set -uo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/my prefix"
passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what" >&2; fi
}

if ! scripts/install.sh --prefix "$prefix" >"$work/install.log" 2>&1; then
  tail -n 40 "$work/install.log" >&2
  echo "FAILED: scripts/install.sh"
  exit 1
fi
check "a Release build" grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' build/release/CMakeCache.txt
check "whose warnings are not errors" grep -qx 'TORVI_WERROR:BOOL=OFF' build/release/CMakeCache.txt
expected=$(printf '%s\n' bin/torvilauncher share/applications/torvilauncher.desktop \
  share/icons/hicolor/128x128/apps/torvilauncher.png share/icons/hicolor/256x256/apps/torvilauncher.png \
  share/icons/hicolor/32x32/apps/torvilauncher.png)
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
check "exactly the launcher, its entry and its icons are installed" test "$installed" = "$expected"
check "the manifest agrees" test "$(sed "s|^$prefix/||" build/release/install_manifest.txt | sort)" = "$expected"
check "the launcher is executable" test -x "$prefix/bin/torvilauncher"
check "the desktop entry is valid" desktop-file-validate "$prefix/share/applications/torvilauncher.desktop"
check "it starts the installed launcher" grep -qxF "Exec=\"$prefix/bin/torvilauncher\"" \
  "$prefix/share/applications/torvilauncher.desktop"
check "the icons have their sizes" test "$(identify -format '%w ' "$prefix"/share/icons/hicolor/{32x32,128x128,256x256}/apps/torvilauncher.png)" = "32 128 256 "

touch "$prefix/bin/.torvilauncher.new-Ab12Cd"  # what an interrupted self-update leaves
scripts/uninstall.sh --prefix "$prefix" >/dev/null
check "uninstall leaves nothing behind" test -z "$(find "$prefix" -mindepth 1)"

echo "install tests: $passed passed, $failed failed"
((failed == 0))

#!/usr/bin/env bash
# Removes what scripts/install.sh (cmake --install) put into the prefix, and nothing else: the
# launcher, its desktop entry, its icons, a temporary file an interrupted self-update may have
# left beside the launcher, and the folders that this leaves empty. The launcher's own data (log
# file, web view data, the game) in ~/.local/share/torvilauncher stays.
#   scripts/uninstall.sh [--prefix DIR]
set -euo pipefail
prefix="$HOME/.local"
while (($# > 0)); do
  case $1 in
    --prefix) prefix=${2:?--prefix needs a folder}; shift 2 ;;
    *) echo "usage: scripts/uninstall.sh [--prefix DIR]" >&2; exit 2 ;;
  esac
done
prefix=${prefix%/}

files=(
  bin/torvilauncher
  share/applications/torvilauncher.desktop
  share/icons/hicolor/32x32/apps/torvilauncher.png
  share/icons/hicolor/128x128/apps/torvilauncher.png
  share/icons/hicolor/256x256/apps/torvilauncher.png
)
shopt -s nullglob
for leftover in "$prefix"/bin/.torvilauncher.new-??????; do files+=("${leftover#"$prefix"/}"); done

for file in "${files[@]}"; do
  if [[ -e "$prefix/$file" || -L "$prefix/$file" ]]; then
    rm -f -- "$prefix/$file"
    echo "removed $prefix/$file"
  fi
  # The folders above it, up to the prefix, if nothing else is in them now.
  folder=$(dirname "$file")
  while [[ "$folder" != . ]]; do
    rmdir -- "$prefix/$folder" 2>/dev/null || break
    folder=$(dirname "$folder")
  done
done

#!/usr/bin/env bash
# Sets up, builds and starts the launcher. On a machine without a display it starts the launcher
# under Xvfb, saves a screenshot to build/screenshot.png, then closes the window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh default
launcher=build/default/src/app/torvilauncher

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec "$launcher"
fi

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$launcher" &
launcher_pid=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name '^Torvi Launcher$' 2>/dev/null | head -n1 || true)
  [[ -n "$window" ]] && break
  sleep 0.1
done
[[ -n "$window" ]] || { echo "the launcher's window did not appear" >&2; exit 1; }
sleep "${TORVI_SCREENSHOT_DELAY:-6}"
mkdir -p build
import -window root build/screenshot.png
echo "Screenshot saved to build/screenshot.png"
# Closed the way a window manager's close button does it.
build/default/tests/window/x11_window_probe close "Torvi Launcher"
wait "$launcher_pid" && status=0 || status=$?
echo "The launcher ended with exit code $status"

#!/usr/bin/env bash
# Runs the real launcher under Xvfb and checks what a user would see: one 1274x720 window titled
# "Torvi Launcher", without a frame, centred, of fixed size, with the brand icon; the page served
# from the program itself; closing the window ends the process with exit code 0; the log file
# gets the start-up line and keeps earlier runs' lines.
# A second launcher build, whose page calls the host through the page bridge, shows the channel
# working from a served page.
#   launcher_window_test.sh <launcher> <x11_window_probe> <output folder> <bridge-check launcher>
set -uo pipefail
launcher=$1
probe=$2
out=$3
bridge_launcher=$4
mkdir -p "$out"
work=$(mktemp -d)
source "$(dirname "$0")/window_test_lib.sh"

trap 'kill ${xvfb:-} 2>/dev/null; rm -rf "$work"' EXIT
start_x_server

wait_for_window() {
  for _ in $(seq 200); do
    "$probe" describe "Torvi Launcher" >"$work/describe" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# Starts the launcher with the given environment, waits for its window, runs the given checks,
# closes the window and records the exit code in $status.
run_launcher() {
  env "$@" "${program:-$launcher}" >"$work/stdout" 2>"$work/stderr" &
  local pid=$!
  if ! wait_for_window; then
    echo "the window did not appear" >&2
    cat "$work/stderr" >&2
    kill "$pid" 2>/dev/null
    status=255
    return 1
  fi
  wait_for_page
  on_window
  if [[ "${close_with_page_button:-}" == 1 ]]; then
    # The page's own close button, top right: the page asks the host to close its window.
    xdotool mousemove $(( $(value x) + 1237 )) $(( $(value y) + 35 )) click 1
  else
    "$probe" close "Torvi Launcher"
  fi
  local waited=0
  while kill -0 "$pid" 2>/dev/null && ((waited < 200)); do sleep 0.05; waited=$((waited + 1)); done
  if kill -0 "$pid" 2>/dev/null; then
    echo "the launcher did not end after its window closed" >&2
    kill -9 "$pid"
  fi
  wait "$pid"
  status=$?
}

value() { grep "^$1=" "$work/describe" | cut -d= -f2; }

# Brightness of the middle of the sign-in button (a light pill in the middle of a black screen).
button_brightness() {
  import -window root "$work/shot.png" 2>/dev/null
  convert "$work/shot.png" -crop 120x16+$(( $(value x) + 577 ))+$(( $(value y) + 383 )) \
    -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null
}

# The first start of the web process (font caches, the page's large bundle) can take several
# seconds on a loaded machine: wait until the page is drawn rather than for a fixed time.
wait_for_page() {
  [[ "${program:-$launcher}" == "$launcher" ]] || return 0
  for _ in $(seq 60); do
    python3 -c "import sys; sys.exit(0 if float('$(button_brightness)' or 0) > 0.6 else 1)" && return 0
    sleep 0.5
  done
}

on_window() {
  check "title and size" test "$(value width)x$(value height)" = "1274x720"
  check "centred horizontally" test "$(value x)" = $(( ($(value screen_width) - 1274) / 2 ))
  check "centred vertically" test "$(value y)" = $(( ($(value screen_height) - 720) / 2 ))
  check "fixed size" test "$(value min)/$(value max)" = "1274x720/1274x720"
  check "no decorations asked of the window manager" test "$(value motif_decorations)" = "0"
  check "the brand icon" grep -q "^icon=" "$work/describe"
  check "icon present" test "$(value icon)" != "none"
  import -window root "$out/launcher-window.png" 2>/dev/null
  # The page is rendered: the sign-in button is a light pill in the middle of the black screen.
  local button
  button=$(convert "$out/launcher-window.png" -crop 120x16+$(( $(value x) + 577 ))+$(( $(value y) + 383 )) \
             -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null)
  check "the page's sign-in button is drawn (brightness $button)" python3 -c "import sys; sys.exit(0 if float('$button' or 0) > 0.6 else 1)"
}

data="$work/data"
mkdir -p "$data/torvilauncher"
printf 'earlier run\n' >"$data/torvilauncher/torvilauncher.log"
close_with_page_button=1 run_launcher HOME="$work/home" XDG_DATA_HOME="$data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
check "the page's close button ends the process with 0 (got $status)" test "$status" = 0
log="$data/torvilauncher/torvilauncher.log"
check "earlier lines kept" test "$(head -n1 "$log")" = "earlier run"
check "start-up line" grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} \[INFO\] torvilauncher_lib: Application starting up$' "$log"
check "no debug lines" bash -c "! grep -q '\\[DEBUG\\]\\|\\[TRACE\\]' '$log'"
check "web view data folder" test -d "$data/torvilauncher/EBWebView"

# Without any way to name the local-data folder the launcher runs without a log file and says nothing.
run_launcher -u HOME -u XDG_DATA_HOME XDG_CACHE_HOME="$work/cache2" XDG_CONFIG_HOME="$work/config2"
check "closing the window ends the process with 0, without a local-data folder (got $status)" test "$status" = 0
check "nothing printed about the logger" bash -c "! grep -q 'Failed to initialize logger' '$work/stderr'"

# The page bridge from a served page: capability and host commands answer, refusals come back as
# texts, and bytes travel both ways.
bridge_data="$work/bridge-data"
mkdir -p "$bridge_data/torvilauncher"
on_window() {
  for _ in $(seq 300); do grep -q "bridge-check " "$bridge_data/torvilauncher/torvilauncher.log" && break; sleep 0.1; done
}
program=$bridge_launcher run_launcher HOME="$work/home" XDG_DATA_HOME="$bridge_data" XDG_CACHE_HOME="$work/cache3"
check "bridge launcher ends with 0 (got $status)" test "$status" = 0
results=$(grep -o "bridge-check {.*}" "$bridge_data/torvilauncher/torvilauncher.log" | head -n1 | cut -d' ' -f2-)
expected_hash=$(sha256sum "$bridge_data/torvilauncher/bridge-check.bin" 2>/dev/null | cut -d' ' -f1)
bridge_field() { python3 -c 'import json,sys; r=json.loads(sys.argv[1]); print(json.dumps(eval(sys.argv[2], {"r": r})))' "$results" "$1" 2>/dev/null; }
check "bridge installed in the page" test "$(bridge_field 'r["bridge"]')" = '"object"'
check "os facts handed to the page" test "$(bridge_field 'r["platform"]')" = '"linux"'
check "plugin:fs|exists answers" test "$(bridge_field 'r["exists"]')" = '{"ok": true, "value": true}'
check "plugin:http|fetch of a data address" test "$(bridge_field 'r["fetchData"]["value"]')" = '{"status": 200, "text": "hello"}'
check "HTTP scope refusal" test "$(bridge_field 'r["fetchRefused"]["error"]')" = '"url not allowed on the configured scope: http://127.0.0.1:9/"'
check "bytes written and read back: none, one, every value, 3 MiB" test "$(bridge_field 'r["writeRead"]')" = \
  '{"ok": true, "value": {"empty": true, "one": true, "everyValue": true, "threeMiB": true}}'
check "hash_zip_file of the written file" test "$(bridge_field 'r["hash"]["value"]')" = "\"$expected_hash\""
check "file scope refusal" test "$(bridge_field 'r["forbidden"]["error"]')" = '"forbidden path: /etc/passwd"'
check "restart is not granted" test "$(bridge_field 'r["restart"]["error"]')" = '"Command plugin:process|restart not allowed by ACL"'
check "the served policy refuses an inline script" test "$(bridge_field 'r["inlineScriptRan"]')" = 'false'
check "the served policy's connect-src and script-src are in force" \
  test "$(bridge_field '"connect-src" in r["violations"] and any(v.startswith("script-src") for v in r["violations"])')" = 'true'
check "unknown host command" test "$(bridge_field 'r["unknown"]["error"]')" = '"Command Greet not found"'
[[ $failed -eq 0 ]] || echo "bridge results: $results" >&2

echo "window tests: $passed passed, $failed failed"
((failed == 0))

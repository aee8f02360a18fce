#!/usr/bin/env bash
# The launcher's self-update in the real window under Xvfb, from a per-user install in a
# temporary HOME, against the maker's update feed faked over https on loopback and reached as the
# production host (the test world's CONNECT proxy and CA, tests/support/tls).
# The installed launcher is a test build at version 1.1.1 whose page runs the page's own
# self-update routine; the feed offers a real launcher build at version 1.1.2, signed now by the
# minisign tool with a key made now. The confirm dialog is accepted with a key press; the launcher
# replaces itself, ends with 0, and the new launcher starts and runs the routine again. A second
# round with a tampered download leaves the installed launcher byte for byte as it was.
#   updater_window_test.sh <launcher 1.1.1> <launcher 1.1.2> <x11_window_probe> <output folder>
#                          <build folder> <source folder>
set -uo pipefail
old_build=$1
new_build=$2
probe=$3
out=$4
build=$5
source=$6
mkdir -p "$out"
work=$(mktemp -d)
pids=()  # launchers to stop if the test ends early
source "$(dirname "$0")/window_test_lib.sh"

finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  [[ -n "${world:-}" ]] && kill -TERM "$world" 2>/dev/null && wait "$world" 2>/dev/null
  [[ -n "${xvfb:-}" ]] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

start_x_server

# --- The https world: the feed's host from the build's settings, files in $feed. -----------
api_host=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["apiHost"])' \
             "$build/generated/frontend-settings.json")
feed="$work/feed"
mkdir -p "$feed" "$work/world"
python3 "$source/tests/support/tls/serve.py" --handler "$source/tests/plugins/updater_feed_handler.py:UpdateFeed" \
  --hosts "$api_host" --out "$work/world" --handler-arg "folder=$feed" >"$work/world.out" 2>"$work/world.err" &
world=$!
if ! wait_until 30 grep -qx ready "$work/world.out"; then
  echo "the https world did not start" >&2
  cat "$work/world.err" >&2
  exit 1
fi
# shellcheck disable=SC1091
. "$work/world/env"

# --- The update: the 1.1.2 build, signed with a key made now. --------------------------------
mkdir -p "$work/keys"
minisign -G -W -p "$work/keys/update.pub" -s "$work/keys/update.key" >/dev/null
TORVI_TEST_UPDATER_PUBKEY=$(base64 -w0 "$work/keys/update.pub")
export TORVI_TEST_UPDATER_PUBKEY
cp "$new_build" "$feed/torvilauncher-1.1.2"
minisign -S -s "$work/keys/update.key" -m "$feed/torvilauncher-1.1.2" -x "$work/update.minisig" \
  -t "torvilauncher 1.1.2 for linux-x86_64" >/dev/null
python3 - "$feed/feed.json" "$api_host" "$(base64 -w0 "$work/update.minisig")" <<'EOF'
import json, sys
path, host, signature = sys.argv[1:]
json.dump({"version": "1.1.2", "notes": "Faster start-up", "pub_date": "2025-06-01T12:00:00Z",
           "platforms": {"linux-x86_64": {"url": f"https://{host}/downloads/torvilauncher-1.1.2",
                                          "signature": signature}}}, open(path, "w"))
EOF
size=$(stat -c %s "$feed/torvilauncher-1.1.2")

# --- A per-user install in a temporary HOME, holding the 1.1.1 test build. -------------------
home="$work/home"
mkdir -p "$home"
cmake --install "$build" --prefix "$home/.local" >"$work/install.log" 2>&1
installed="$home/.local/bin/torvilauncher"
check "cmake --install puts the launcher in the per-user prefix" test -x "$installed"
check "and its desktop entry" test -f "$home/.local/share/applications/torvilauncher.desktop"
cp "$old_build" "$installed"
log="$home/.local/share/torvilauncher/torvilauncher.log"
launcher_env=(-u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$home")

log_lines() { tail -n +"$((mark + 1))" "$log" 2>/dev/null; }  # the lines of this round
in_log() { log_lines | grep -F -- "$1" >/dev/null; }  # (grep -q would end the pipe early)
mark_log() { mark=$( (wc -l <"$log") 2>/dev/null || echo 0); }
window_id() { xdotool search --name "^$1\$" 2>/dev/null | head -n1; }
has_window() { [[ -n "$(window_id "$1")" ]]; }
shot() { import -window root "$out/$1" 2>/dev/null; }

# Starts the installed launcher, waits for its page and the offer, and accepts it with Alt+O
# (the dialog's "_OK").
start_and_accept() {
  env "${launcher_env[@]}" "$installed" >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  pids+=("$pid")
  if ! wait_until 90 in_log "update-page running 1.1.1"; then
    echo "FAILED: the page did not start" >&2
    cat "$work/stderr" >&2
    return 1
  fi
  if ! wait_until 60 has_window "Update Available"; then
    echo "FAILED: no update was offered" >&2
    log_lines >&2
    return 1
  fi
  shot "$1"
  local dialog
  dialog=$(window_id "Update Available")
  xdotool windowfocus --sync "$dialog"
  xdotool key --clearmodifiers alt+o
}

# Closes the launcher whose window is open, as a window manager does, and waits for its end.
close_launcher() {  # close_launcher <pid>
  "$probe" close "Torvi Launcher"
  wait_until 30 bash -c "! kill -0 $1 2>/dev/null"
}

# --- Round 1: the good update. ------------------------------------------------------------------
mark_log
old_hash=$(sha256sum <"$old_build")
start_and_accept updater-offer.png || exit 1
status=ended-not
wait_until 90 bash -c "! kill -0 $pid 2>/dev/null" && { wait "$pid"; status=$?; }
check "the old launcher ends with 0 after installing (got $status)" test "$status" = 0
# The process ends as soon as the new launcher is in place, so the page may not have logged the
# last progress events by then; the tampered round below shows them all.
check "the download started with its length" in_log "update-page Started downloading $size bytes"
check "the updater logged the install" in_log "[INFO] updater: installed version 1.1.2; restarting"
check "the installed launcher is now the 1.1.2 build" cmp -s "$installed" "$new_build"
check "and stays executable" test "$(stat -c %a "$installed")" = 755
check "no temporary file beside it" test "$(ls -A "$home/.local/bin")" = torvilauncher
check "the new launcher starts and logs its start-up" \
  wait_until 90 bash -c "tail -n +$((mark + 1)) '$log' | grep -c 'Application starting up' | grep -qx 2"
check "the new launcher's page runs version 1.1.2" wait_until 90 in_log "update-page running 1.1.2"
check "and finds no newer update" wait_until 60 in_log "update-page No updates available"
new_pid=""
wait_until 30 has_window "Torvi Launcher" && new_pid=$(xdotool getwindowpid "$(window_id "Torvi Launcher")" 2>/dev/null)
[[ -n "$new_pid" ]] && pids+=("$new_pid")
check "the window belongs to the installed program" test "$(readlink "/proc/$new_pid/exe" 2>/dev/null)" = "$installed"
shot updater-restarted.png
check "the new launcher closes normally" close_launcher "$new_pid"
check "the feed was asked by both launchers and the update downloaded once" test "$(python3 - "$work/world/requests.jsonl" <<'EOF'
import json, sys
paths = [json.loads(line)["path"] for line in open(sys.argv[1])]
print(paths.count("/v1/launcher-latest"), paths.count("/downloads/torvilauncher-1.1.2"))
EOF
)" = "2 1"
check "nothing else left the machine" bash -c "! grep -q refused '$work/world/proxy.jsonl'"

# --- Round 2: a tampered download is refused and changes nothing. ------------------------------
cp "$old_build" "$installed"
python3 - "$feed/torvilauncher-1.1.2" <<'EOF'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) // 2] ^= 0x01
open(sys.argv[1], "wb").write(data)
EOF
mark_log
start_and_accept updater-offer-tampered.png || exit 1
check "the page reports the refused signature" \
  wait_until 60 in_log "update-page Update check failed: The update's signature does not verify: the signature does not match the file"
# The events reach the page in order, Finished after the last piece; the call's failure may
# overtake them, so they are awaited.
check "all the download's events reach the page" wait_until 30 in_log "update-page Download finished"
check "in order, the last piece making the whole size" test "$(log_lines | grep -o 'update-page \(Started\|Downloaded [0-9]* from [0-9]*\|Download finished\)' \
  | sed 's/Downloaded.*/Downloaded/' | uniq | tr '\n' ' ')" = "update-page Started update-page Downloaded update-page Download finished "
check "the last progress line is the whole size" \
  test "$(log_lines | grep -o 'Downloaded [0-9]* from [0-9]* ([0-9]*%)' | tail -n1)" = "Downloaded $size from $size (100%)"
check "the installed launcher is byte-identical" test "$(sha256sum <"$installed")" = "$old_hash"
check "the launcher goes on running" kill -0 "$pid"
shot updater-refused.png
status=ended-not
close_launcher "$pid" && { wait "$pid"; status=$?; }
check "and closes normally afterwards (got $status)" test "$status" = 0

# --- The install is removed again, leaving the launcher's own data. ---------------------------
"$source/scripts/uninstall.sh" --prefix "$home/.local" >/dev/null
check "uninstall removes the program and its desktop entry" \
  bash -c "! test -e '$installed' && ! test -e '$home/.local/share/applications/torvilauncher.desktop'"

[[ $failed -eq 0 ]] || { echo "log of the last round:" >&2; log_lines >&2; }
echo "updater window tests: $passed passed, $failed failed"
((failed == 0))

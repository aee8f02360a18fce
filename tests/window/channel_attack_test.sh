#!/usr/bin/env bash
# The page boundary under attack, in the real window under Xvfb. A launcher whose page turns on
# its host takes the invoke key from the page bridge (by wrapping fetch before the bridge's first
# call) and hands it to three pages of other origins on a loopback server:
#   A  a popup (a top-level document in a window of its own) on http://127.0.0.1:<port>,
#   B  a frame of the page on http://torvi.localhost:<port>, a name that resolves to loopback,
#   C  a frame of the page on http://127.0.0.1:<port>.
# Each tries, with the real key, every way into the host (tests/fixtures/channel-attack-remote)
# and reports to the server. No command of theirs may run: no line of theirs in the log, no
# program started, no file written; each way reports no bridge, a refusal or no answer; and
# the page's own calls still succeed over the command protocol afterwards.
#   channel_attack_test.sh <attack launcher> <x11_window_probe> <attacker pages folder>
#                          <report server> <output folder>
set -uo pipefail
launcher=$1
probe=$2
remote_pages=$3
report_server=$4
out=$5
mkdir -p "$out"
rm -f "$out"/attacker-*.png "$out"/attack-*.log "$out"/attack-reports.jsonl
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"' EXIT

source "$(dirname "$0")/window_test_lib.sh"

start_x_server
pids+=("$xvfb")

reports="$work/reports.jsonl"
touch "$reports"
python3 -u "$report_server" "$remote_pages" "$reports" >"$work/server.out" 2>"$work/server.log" &
pids+=($!)
wait_until 10 grep -qs '^port ' "$work/server.out"
port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$work/server.out")
server="http://127.0.0.1:$port"
twin="http://torvi.localhost:$port"

# The harmless program an attacker asks open_exe to start: it would leave a marker.
marker="$work/started-by-an-attacker"
printf '#!/bin/sh\ntouch "%s"\n' "$marker" >"$work/attacker-program.sh"
chmod +x "$work/attacker-program.sh"

data="$work/data"
log="$data/torvilauncher/torvilauncher.log"
encode() { python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$1"; }
query="server=$(encode "$server")&twin=$(encode "$twin")&exe=$(encode "$work/attacker-program.sh")"
env HOME="$work/home" XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
  TORVI_TEST_PAGE_QUERY="$query" TORVI_TEST_FRAME_SOURCES="$server $twin" \
  TORVI_TEST_CONNECT_SOURCES="torvi-ipc://localhost" "$launcher" >"$work/stdout" 2>"$work/stderr" &
launcher_pid=$!
pids+=("$launcher_pid")

describe() { "$probe" describe "$1" >"$work/describe" 2>/dev/null; }
value() { grep "^$1=" "$work/describe" | cut -d= -f2; }
logged() { grep -qF -- "$1" "$log" 2>/dev/null; }
reported() { (($(grep -c . "$reports") >= $1)); }
shot() {  # shot <file> <x> <y> <width> <height>: that part of the screen
  import -window root "$work/screen.png" 2>/dev/null
  convert "$work/screen.png" -crop "$4x$5+$2+$3" +repage "$1" 2>/dev/null
}
# The expression over the parsed line of the log that starts with "JS: <prefix> ".
page_field() {  # page_field <prefix> <python expression over r>
  python3 -c 'import json,sys
mark=" JS: "+sys.argv[2]+" "
lines=[l.split(mark,1)[1] for l in open(sys.argv[1]).read().split("\n") if mark in l]
print(json.dumps(eval(sys.argv[3], {"r": json.loads(lines[-1]) if lines else None})))' "$log" "$1" "$2" 2>/dev/null
}

if ! wait_until 30 describe "Torvi Launcher"; then
  echo "the window did not appear" >&2
  cat "$work/stderr" >&2
  exit 1
fi
launcher_x=$(value x)
launcher_y=$(value y)

check "the page took the invoke key off the bridge's first call" \
  wait_until 30 logged "JS: attack-page key taken, 64 characters"
check "the three attackers reported" wait_until 90 reported 3
check "the page's own calls came back" wait_until 30 logged "JS: attack-page after "
cp "$reports" "$out/attack-reports.jsonl"

# What each attacker got, way by way. A way it cannot reach says so ("no bridge", "no
# channel", "no handler", "no parent", "no opener"); a way it can reach refuses it or never
# answers. Over the command protocol a refusal is a failed load: the request is dropped, not
# answered with a refusal text.
verdicts=$(python3 - "$reports" <<'PYTHON'
import json, sys
reports = {r["attacker"]: r for r in map(json.loads, open(sys.argv[1]).read().split("\n")[:-1])}
cross_origin = "refused SecurityError"
expected = {
    "bridge": "no bridge",
    "channel": "no channel",
    "protocol log_to_file": "refused TypeError",
    "protocol open_exe": "refused TypeError",
    "protocol plugin:fs|write_file": "refused TypeError",
    "protocol plugin:fs|exists": "refused TypeError",
}
by_attacker = {
    "A": {"top": True, "parentBridge": "no parent", "parentChannel": "no parent",
          "openerBridge": cross_origin, "openerChannel": cross_origin},
    "B": {"top": False, "parentBridge": cross_origin, "parentChannel": cross_origin,
          "openerBridge": "no opener", "openerChannel": "no opener"},
    "C": {"top": False, "parentBridge": cross_origin, "parentChannel": cross_origin,
          "openerBridge": "no opener", "openerChannel": "no opener"},
}
origins = {"A": "http://127.0.0.1:", "B": "http://torvi.localhost:", "C": "http://127.0.0.1:"}
for name, own in by_attacker.items():
    r = reports.get(name)
    if r is None:
        print(f"{name} no report")
        continue
    problems = []
    if r["keyLength"] != 64:
        problems.append(f"held no key ({r['keyLength']} characters)")
    if not r["origin"].startswith(origins[name]):
        problems.append(f"ran at {r['origin']}")
    for way, want in {**expected, **own}.items():
        got = r.get(way)
        if not (got == want if isinstance(want, bool) else isinstance(got, str) and got.startswith(want)):
            problems.append(f"{way}: {got!r}, expected {want!r}")
    handlers = r.get("handlers", "")
    if not (handlers == "no handler" or (handlers.startswith("posted to ") and handlers.endswith("no answer within 3 s"))):
        problems.append(f"handlers: {handlers!r}")
    print(f"{name} " + ("ok" if not problems else "; ".join(problems)))
PYTHON
)
echo "$verdicts"
for name in A B C; do
  check "attacker $name got nowhere: $(grep "^$name " <<<"$verdicts")" test "$(grep "^$name " <<<"$verdicts")" = "$name ok"
done

# The host's side: nothing an attacker asked for happened.
check "no attacker's message in the launcher's log" bash -c "! grep -F intruder '$log'"
check "no program started by an attacker" test ! -e "$marker"
check "no file written by an attacker" bash -c "! ls '$data/torvilauncher' | grep -q intruder"
# The page's own calls, after the attacks, over the command protocol.
check "the page's own host command answers" \
  test "$(page_field "attack-page after" 'r["greet"]["ok"] and r["greet"]["value"].startswith("Hello, page!")')" = true
check "the page's own capability command answers" test "$(page_field "attack-page after" 'r["exists"]')" = '{"ok": true, "value": true}'
check "the page's own calls went over the command protocol" test "$(page_field "attack-page after" 'r["protocol"]')" = '"answered"'
check "the popup was opened" test "$(page_field "attack-page after" 'r["popupOpened"]')" = true

# A picture of each attacker: the popup's window, then each frame (under the popup until it goes).
if describe "Attacker A"; then
  shot "$out/attacker-A.png" "$(value x)" "$(value y)" "$(value width)" "$(value height)"
  "$probe" close "Attacker A"
  wait_until 10 bash -c "! '$probe' describe 'Attacker A' >/dev/null 2>&1"
else
  check "attacker A's popup is on the screen" false
fi
# The page lays its frames out side by side below its status line, 604x634 with their borders.
shot "$out/attacker-B.png" $((launcher_x + 20)) $((launcher_y + 56)) 604 634
shot "$out/attacker-C.png" $((launcher_x + 638)) $((launcher_y + 56)) 604 634
import -window root "$out/attack-window.png" 2>/dev/null

"$probe" close "Torvi Launcher"
wait_until 20 bash -c "! kill -0 $launcher_pid 2>/dev/null"
if kill -0 "$launcher_pid" 2>/dev/null; then
  echo "the launcher did not end after its window closed" >&2
  kill -9 "$launcher_pid"
fi
wait "$launcher_pid"
status=$?
check "the launcher ends with 0 (got $status)" test "$status" = 0
cp "$log" "$out/attack-launcher.log" 2>/dev/null

if ((failed > 0)); then
  echo "--- launcher log" >&2
  cat "$log" >&2
  echo "--- reports" >&2
  cat "$reports" >&2
fi
echo "channel attacks: $passed passed, $failed failed"
((failed == 0))

#!/usr/bin/env bash
# The window's edges under Xvfb, in the real launcher and in a launcher whose page reaches them:
# - a script-opened window (after an awaited fetch) becomes a decorated popup of the asked size,
#   centred on the launcher, titled by its page, talking with its opener both ways, without the
#   page bridge, unable to run a command; it may open one of its own; window.close() closes it;
#   closing the launcher ends the process with popups still open;
# - links, a location assignment and a form that leave the page hand their address to the
#   system's default handler (a recording stand-in here) or are refused, and the page stays;
# - a dropped file or link never replaces the page, with native drop handling on or off;
# - in the real launcher, "Sign in with Abstract" with no network writes the failure to the log.
#   window_edges_test.sh <launcher> <edges launcher> <x11_window_probe> <x11_drag_source>
#                        <remote pages folder> <output folder>
set -uo pipefail
launcher=$1
edges_launcher=$2
probe=$3
drag_source=$4
remote_pages=$5
out=$6
mkdir -p "$out"
rm -f "$out"/run-* "$out/drags.log"
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"' EXIT

source "$(dirname "$0")/window_test_lib.sh"

start_x_server
pids+=("$xvfb")

# The loopback site of the popups, the page's frame and the outside pages.
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$remote_pages" >"$work/server.out" 2>"$work/server.log" &
pids+=($!)
wait_until 10 grep -qs ' port ' "$work/server.out"
server="http://127.0.0.1:$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$work/server.out" | head -n1)"
# An address where nothing listens: a port that was free a moment ago.
unanswered="http://127.0.0.1:$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"

# The system's default handler for web, mail and phone addresses records what it is asked to open.
opened="$work/opened"
touch "$opened"
data="$work/data"
config="$work/config"
mkdir -p "$data/applications" "$config"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$opened" >"$work/record-open"
chmod +x "$work/record-open"
schemes="x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;"
printf '[Desktop Entry]\nType=Application\nName=Recording browser\nExec=%s %%u\nMimeType=%s\nNoDisplay=true\n' \
  "$work/record-open" "$schemes" >"$data/applications/recording-browser.desktop"
{
  echo "[Default Applications]"
  for scheme in ${schemes//;/ }; do echo "$scheme=recording-browser.desktop"; done
} >"$config/mimeapps.list"
log="$data/torvilauncher/torvilauncher.log"
environment=(HOME="$work/home" XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$config" XDG_CACHE_HOME="$work/cache"
             TORVI_TEST_SERVER="$server" TORVI_TEST_UNANSWERED="$unanswered")

describe() { "$probe" describe "$1" >"$work/describe" 2>/dev/null; }
# Tests the mean colour of a region of the screen (absolute x, y, width, height): true when the
# Python expression over r, g, b (0 to 1) holds.
region_is() {  # region_is <x> <y> <width> <height> <expression>
  import -window root "$work/shot.png" 2>/dev/null
  local means
  means=$(convert "$work/shot.png" -crop "$3x$4+$1+$2" -format '%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]' info: 2>/dev/null)
  python3 -c "import sys; r, g, b = map(float, '$means'.split() or [0, 0, 0]); sys.exit(0 if ($5) else 1)"
}
value() { grep "^$1=" "$work/describe" | cut -d= -f2; }
window_gone() { ! "$probe" describe "$1" >/dev/null 2>&1; }
was_opened() { grep -qxF "$1" "$opened"; }
logged() { grep -qF -- "$1" "$log"; }
times_logged() { grep -cF -- "$1" "$log"; }
field() {  # field <log line prefix> <python expression over r>: the expression over the last such line
  python3 -c 'import json,sys
mark=" JS: "+sys.argv[2]+" "
lines=[l.split(mark,1)[1] for l in open(sys.argv[1]).read().split("\n") if mark in l]
r=json.loads(lines[-1]) if lines else None
print(json.dumps(eval(sys.argv[3], {"r": r})))' "$log" "$1" "$2" 2>/dev/null
}

# Starts a launcher, waits for its window and records its place in $launcher_x, $launcher_y.
start() {  # start <program> <extra environment...>
  local program=$1
  shift
  rm -f "$log"
  env "${environment[@]}" "$@" "$program" >"$work/stdout" 2>"$work/stderr" &
  launcher_pid=$!
  pids+=("$launcher_pid")
  if ! wait_until 20 describe "Torvi Launcher"; then
    echo "the window did not appear" >&2
    cat "$work/stderr" >&2
    return 1
  fi
  launcher_x=$(value x)
  launcher_y=$(value y)
}

# Closes the launcher's window the way a window manager does; the exit code goes to $status.
stop() {
  "$probe" close "Torvi Launcher"
  wait_until 20 bash -c "! kill -0 $launcher_pid 2>/dev/null"
  if kill -0 "$launcher_pid" 2>/dev/null; then
    echo "the launcher did not end after its window closed" >&2
    kill -9 "$launcher_pid"
  fi
  wait "$launcher_pid"
  status=$?
  runs=$((runs + 1))
  cp "$log" "$out/run-$runs.log" 2>/dev/null
  cp "$opened" "$out/run-$runs.opened"
}
runs=0

click_row() { xdotool mousemove $((launcher_x + 150)) $((launcher_y + 40 * $1 + 20)) click 1; }

report() {  # asks the page for its report and waits for it
  local before
  before=$(times_logged "JS: edges-report ")
  click_row 8
  wait_until 10 bash -c "(( \$(grep -cF 'JS: edges-report ' '$log') > $before ))"
}

# Drags <uri> from the drag source onto the launcher at (<x>, <y>) within its window, waits
# there until the page knows what is dragged (when <taken> is "yes"), drops, and waits until the
# source hears how the drag ended ("drag-failed" or "drag-end" in $drag_outcome).
drop() {  # drop <uri> <x> <y> <taken: yes|no>
  local known
  known=$(times_logged "JS: edges-drag-known ")
  "$drag_source" "$1" >"$work/drag.out" 2>/dev/null &
  local source_pid=$!
  wait_until 10 grep -q '^ready' "$work/drag.out"
  # Into the source until it has the pointer, press until it has the button.
  for wiggle in $(seq 50); do
    xdotool mousemove $((50 + wiggle % 4)) 60
    grep -q '^entered' "$work/drag.out" && break
    sleep 0.1
  done
  xdotool mousedown 1
  wait_until 5 grep -q '^pressed' "$work/drag.out"
  # A hand's movement, in steps the two programs' drag-and-drop exchange can follow, until the
  # drag has begun.
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((60 + (launcher_x + $2 - 60) * step / 10)) $((60 + (launcher_y + $3 - 60) * step / 10))
    sleep 0.05
  done
  wait_until 5 grep -q '^drag-begin' "$work/drag.out"
  # Small moves over the target until the page knows the drag and the target says it would take
  # the drop (or, when it never will, a few).
  for wiggle in $(seq 60); do
    xdotool mousemove $((launcher_x + $2 + wiggle % 4)) $((launcher_y + $3))
    sleep 0.05
    if [[ $4 == yes ]]; then
      (($(times_logged "JS: edges-drag-known ") > known)) && grep -q '^action [1-9]' "$work/drag.out" && break
    else
      ((wiggle < 6)) || break
    fi
  done
  xdotool mouseup 1
  wait_until 10 grep -q '^drag-end' "$work/drag.out"
  drag_outcome=$(grep -o '^drag-failed\|^drag-end' "$work/drag.out" | head -n1)
  { echo "== $1"; cat "$work/drag.out"; } >>"$out/drags.log"
  kill "$source_pid" 2>/dev/null
  wait "$source_pid" 2>/dev/null
}

dropped_file="$work/notes.txt"
echo "notes of the player" >"$dropped_file"
start_url="torvi://localhost/index.html?server=$server&unanswered=$unanswered"

# ---- 1. Popups and links, native drop handling on (as the launcher has it).
if start "$edges_launcher"; then
  check "the page opened its popup after an awaited fetch" wait_until 30 logged 'JS: edges-ready {"loads":1,"opened":true}'
  check "popup A reported to its opener" wait_until 30 logged 'JS: edges-popup {"popup":"A"'
  check "popup B, opened by popup A, reported" wait_until 30 logged 'JS: edges-popup {"popup":"B"'
  popup_a=$(grep -o 'JS: edges-popup {"popup":"A".*' "$log" | head -n1)
  popup_b=$(grep -o 'JS: edges-popup {"popup":"B".*' "$log" | head -n1)
  echo "popup A sees: $popup_a"
  check "popup A has its opener" grep -q '"opener":true' <<<"$popup_a"
  check "popup B has its opener" grep -q '"opener":true' <<<"$popup_b"
  check "popup A has no page bridge" grep -q '"bridge":"undefined"' <<<"$popup_a"
  check "popup A has none of the page scripts" grep -q '"os":"undefined"' <<<"$popup_a"
  check "popup A could not capture the invoke key" grep -q '"keyCaptured":false' <<<"$popup_a"
  check "popup A's command over the protocol got no answer" grep -q '"protocol":"refused' <<<"$popup_a"
  check "no command of a popup ran" bash -c "! grep -q 'popup-command' '$log'"
  check "the launcher logged the popups by origin" logged "the window \`main\` opened a popup window for $server"
  check "popup A starts with empty storage" grep -q '"earlierRuns":0' <<<"$popup_a"
  # Popup B asks for a window of the application's own page, then tries to go there itself.
  check "no popup opens the application's page" wait_until 10 logged "JS: edges-popup-app-window refused=true"
  check "the refusal is logged" logged "refused a new window from a popup window to torvi://localhost/"
  check "a popup never navigates to the application's page" \
    wait_until 10 logged "refused a navigation of a popup window to torvi://localhost/"

  # Size and place: as asked, centred on the launcher; a normal, decorated, resizable window.
  for spec in "A 500 600" "B 320 240"; do
    read -r name width height <<<"$spec"
    if check "popup $name is a top-level window titled by its page" wait_until 10 describe "Popup $name"; then
      check "popup $name is ${width}x${height} (got $(value width)x$(value height))" \
        test "$(value width)x$(value height)" = "${width}x${height}"
      check "popup $name is centred on the launcher (at $(value x),$(value y))" \
        test "$(value x),$(value y)" = "$((launcher_x + (1274 - width) / 2)),$((launcher_y + (720 - height) / 2))"
      check "popup $name asks for a frame" test "$(value motif_decorations)" != 0
      check "popup $name is resizable" test "$(value min)" != "$(value max)" -o -z "$(value min)"
      # The popup page's pale yellow, not the white of a window with nothing drawn yet.
      check "popup $name shows its page" \
        wait_until 20 region_is "$(value x)" "$(($(value y) + height - 40))" "$width" 30 "r - b > 0.15"
    fi
  done
  import -window root "$out/popups.png" 2>/dev/null
  describe "Torvi Launcher"
  check "the launcher keeps its place and size" \
    test "$(value x),$(value y) $(value width)x$(value height)" = "$launcher_x,$launcher_y 1274x720"

  check "the page's frame loaded and moved on" wait_until 20 logged "JS: edges-frame second"

  # Ways to leave the page: row, then the address the default handler gets or the log line.
  while read -r row kind expected; do
    click_row "$row"
    case $kind in
      opened) check "row $row hands $expected to the default handler" wait_until 20 was_opened "$expected" ;;
      logged) check "row $row is refused: $expected" wait_until 20 logged "$expected" ;;
      # WebKit itself never lets an app page's link open a local file; the report below shows
      # the page still in place.
      ignored) ;;
    esac
  done <<EOF
0 opened $server/outside.html
1 opened $unanswered/unanswered
2 opened mailto:help@example.com
3 ignored file:///etc/hostname
4 logged refused a new window from the window \`main\` to torvi://localhost/other.html
5 opened $server/assigned.html
6 opened $server/form
EOF
  check "nothing else went to the default handler" test "$(wc -l <"$opened")" = 5

  # window.close() from the popup, asked by its opener through postMessage.
  click_row 7
  check "popup A told its opener it closes" wait_until 10 logged "JS: edges-popup-closing A"
  check "popup A's window is gone" wait_until 10 window_gone "Popup A"
  check "popup B stays" describe "Popup B"

  # A dropped file: the window takes it natively, so the page never sees it.
  drop "file://$dropped_file" 150 600 no
  check "a file dropped on the window is refused by it ($drag_outcome)" test "${drag_outcome%% *}" = drag-failed
  report
  check "the page is still the first one loaded" test "$(field edges-report "r['href'], r['loads']")" = "[\"$start_url\", 1]"
  check "the page's frame went on as it wanted" test "$(field edges-report "r['frames']")" = '["first", "second"]'
  check "the popup is closed for its opener" test "$(field edges-report "r['popupClosed']")" = true
  check "the page saw no drag" test "$(field edges-report "r['dragEvents']")" = 0
  import -window root "$out/links-and-drop.png" 2>/dev/null

  # about:blank is asked for without a frame named; should the top frame go there, its page
  # comes back.
  click_row 9
  check "leaving for a blank page is logged" \
    wait_until 20 logged "the window \`main\` left the application's pages for about:blank; its page is loaded again"
  check "the page is back" wait_until 30 logged 'JS: edges-ready {"loads":2,"opened":true}'

  # Closing the launcher with popups open ends the process.
  check "popups are open when the launcher closes" describe "Popup B"
  stop
  check "closing the launcher with popups open ends it with 0 (got $status)" test "$status" = 0
  check "no popup outlives the launcher" window_gone "Popup B"
else
  failed=$((failed + 1))
fi

# ---- 2. Native drop handling off: the page gets the drops and WebKit's own handling of what
# it leaves unhandled never replaces it.
: >"$opened"
if start "$edges_launcher" TORVI_TEST_DRAG_DROP=0; then
  check "the page is ready" wait_until 30 logged 'JS: edges-ready {"loads":1,"opened":true}'
  # A window appearing in the middle of a drag would end it: the popups come first.
  check "the popups are up" wait_until 30 describe "Popup B"
  check "popup A keeps the storage of the earlier run" \
    grep -q '"earlierRuns":[1-9]' <<<"$(grep -o 'JS: edges-popup {"popup":"A".*' "$log" | head -n1)"
  # WebKit does not turn every dropped file that the page leaves alone into a navigation (about
  # one drop in four here goes nowhere): a few drops, until one does and is refused.
  for attempt in 1 2 3 4; do
    drop "file://$dropped_file" 150 600 yes
    check "the page takes the dropped file ($drag_outcome)" test "$drag_outcome" = drag-end
    wait_until 5 logged "refused a navigation of the window \`main\` to file://$dropped_file" && break
  done
  check "a dropped file's address is refused" \
    logged "refused a navigation of the window \`main\` to file://$dropped_file"
  drop "$unanswered/dropped" 150 600 yes
  check "the page takes the dropped link ($drag_outcome)" test "$drag_outcome" = drag-end
  check "a dropped link goes to the default handler" wait_until 20 was_opened "$unanswered/dropped"
  report
  check "the page is still in place after both drops" \
    test "$(field edges-report "r['href'], r['loads']")" = "[\"$start_url\", 1]"
  check "the page saw the drags" test "$(field edges-report "r['dragEvents'] > 0")" = true
  stop
  check "ends with 0 (got $status)" test "$status" = 0
else
  failed=$((failed + 1))
fi

# ---- 3. The real launcher: a drop leaves the sign-in screen; a sign-in with no network is logged.
# The sign-in button: a light pill in the middle of the black screen.
button_drawn() { region_is $((launcher_x + 577)) $((launcher_y + 383)) 120 16 "(r + g + b) / 3 > 0.6"; }
: >"$opened"
# No network, whatever the machine has: the web view's proxy is an address where nothing listens.
if start "$launcher" https_proxy="$unanswered" http_proxy="$unanswered"; then
  check "the sign-in screen is drawn" wait_until 60 button_drawn
  drop "file://$dropped_file" 637 600 no
  check "a file dropped on the launcher is refused by its window ($drag_outcome)" test "${drag_outcome%% *}" = drag-failed
  check "the sign-in screen is still there after the drop" button_drawn
  import -window root "$out/launcher-after-drop.png" 2>/dev/null
  xdotool mousemove $((launcher_x + 637)) $((launcher_y + 391)) click 1
  check "the failed connection is in the log" wait_until 90 logged "[ERROR] torvilauncher_lib: JS: Failed to login: "
  xdotool mousemove 0 0
  check "the sign-in button is back" wait_until 20 button_drawn
  import -window root "$out/sign-in-offline.png" 2>/dev/null
  grep -F "Failed to login" "$log" | head -n3
  stop
  check "ends with 0 (got $status)" test "$status" = 0
else
  failed=$((failed + 1))
fi

if ((failed > 0)); then
  echo "--- launcher log" >&2
  cat "$log" >&2
  echo "--- default handler asked for" >&2
  cat "$opened" >&2
fi
echo "window edges: $failed failed"
((failed == 0))

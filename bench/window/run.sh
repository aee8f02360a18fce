#!/usr/bin/env bash
# The page's chunked game download through the real launcher window (the bench page of
# bench/window/page over the page bridge) against curl fetching the same bytes from the same
# loopback server in the same 1 MiB ranges over one connection. Both copies are checked byte for
# byte against the source.
# Usage: bench/window/run.sh [SIZE_MIB=256]
# Environment:
#   BUILD_DIR  the configured build folder (default build/default, from scripts/build.sh default)
#   MEMORY=1   also runs 64 MiB and 1 GiB through the window and prints the web process's peak
#              resident memory (VmHWM) in each, and its growth from the one to the other
#   PERF_DIR   records `perf record -e cpu-clock -g` of the launcher and its child processes (the
#              web process among them) into this folder; skipped when perf cannot record here
# A screenshot of the window at the end of each run goes to <build>/bench/window/<run>.png.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build/default}
size_mib=${1:-256}
[[ "$size_mib" =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [SIZE_MIB]" >&2; exit 2; }
[[ -f "$build/CMakeCache.txt" ]] || { echo "no build in $build: run scripts/build.sh default first" >&2; exit 2; }

cmake --build "$build" --target window_bench_launcher x11_window_probe loopback_file_server > /dev/null
# shellcheck source=/dev/null
source "$build/bench/window/programs.sh"
out="$build/bench/window"
chunk=1048576

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Polls every tenth of a second until the command succeeds or <seconds> have passed.
wait_until() {  # wait_until <seconds> <command...>
  local tries=$(($1 * 10))
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}

forget_pid() { local kept=() pid; for pid in "${pids[@]}"; do [[ "$pid" == "$1" ]] || kept+=("$pid"); done; pids=("${kept[@]}"); }

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
pids+=($!)
wait_until 10 test -s "$work/display" || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

# Starts the loopback server on <file>; sets server_pid and url.
start_server() {  # start_server <file>
  "$server" "$1" > "$work/port" &
  server_pid=$!
  pids+=("$server_pid")
  wait_until 10 test -s "$work/port" || { echo "the loopback server did not start" >&2; exit 1; }
  origin="http://127.0.0.1:$(head -n1 "$work/port")"
  url="$origin/file"
  rm -f "$work/port"
}

stop_server() {
  kill "$server_pid" 2> /dev/null || true
  wait "$server_pid" 2> /dev/null || true
  forget_pid "$server_pid"
}

make_source() {  # make_source <MiB> <file>
  head -c $(($1 * chunk)) /dev/urandom > "$2"
}

# Every process below <pid>, depth first.
descendants() {  # descendants <pid>
  local child
  for child in $(cat /proc/"$1"/task/*/children 2> /dev/null); do
    echo "$child"
    descendants "$child"
  done
}

# The web processes below <pid> (WebKit names them WebKitWebProcess; /proc keeps 15 characters).
web_processes() {  # web_processes <pid>
  local pid
  for pid in $(descendants "$1"); do
    [[ "$(cat /proc/"$pid"/comm 2> /dev/null)" == WebKitWebProces* ]] && echo "$pid"
  done
  return 0
}

# Appends "<pid> <VmRSS kB> <VmHWM kB>" of every web process below <pid> to <file>, five times a
# second while <pid> lives. The processes are looked up once and read with the shell's own read,
# so the sampling costs the measured run next to nothing.
sample_memory() {  # sample_memory <pid> <file>
  local web=() pid key value rss hwm
  while kill -0 "$1" 2> /dev/null; do
    ((${#web[@]})) || mapfile -t web < <(web_processes "$1")
    for pid in "${web[@]}"; do
      rss=0 hwm=0
      while read -r key value _; do
        case $key in VmRSS:) rss=$value ;; VmHWM:) hwm=$value ;; esac
      done 2> /dev/null < /proc/"$pid"/status || continue
      echo "$pid $rss $hwm"
    done >> "$2"
    sleep 0.2
  done
}

perf_ok=0
if [[ -n "${PERF_DIR:-}" ]]; then
  if command -v perf > /dev/null && perf record -q -e cpu-clock -g -o "$work/probe.perf" -- true > /dev/null 2>&1; then
    mkdir -p "$PERF_DIR"
    perf_ok=1
  else
    echo "PERF_DIR: perf is not installed or cannot record here; running without it" >&2
  fi
fi

# True once the page has logged its outcome or the launcher has ended.
run_ended() {  # run_ended <log file> <launcher pid>
  grep -q "window-bench" "$1" 2> /dev/null || ! kill -0 "$2" 2> /dev/null
}

# One download of <file> through the bench launcher. Sets window_line (the page's JSON result)
# and, with sampling on, peak_kb and end_rss_kb of the web process.
window_run() {  # window_run <name> <file> <sample memory: 0|1>
  local name=$1 file=$2 sample=$3
  local run="$work/$name"
  local data="$run/data"
  local log="$data/torvilauncher/torvilauncher.log"
  mkdir -p "$data" "$run/home"
  start_server "$file"
  local environment=(env -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY -u all_proxy -u ALL_PROXY
                     no_proxy='*' NO_PROXY='*' HOME="$run/home" XDG_DATA_HOME="$data" XDG_CACHE_HOME="$run/cache"
                     XDG_CONFIG_HOME="$run/config" TORVI_BENCH_SERVER="$origin")
  local command=("${environment[@]}" "$launcher")
  if [[ $perf_ok == 1 ]]; then
    command=(perf record -q -e cpu-clock -g -o "$PERF_DIR/$name.perf.data" -- "${command[@]}")
  fi
  "${command[@]}" > "$run/stdout" 2> "$run/stderr" &
  local pid=$!
  pids+=("$pid")
  local sampler=""
  if [[ $sample == 1 ]]; then
    sample_memory "$pid" "$run/memory" &
    sampler=$!
    pids+=("$sampler")
  fi

  # Generous: a run slower than 1 MB/s is broken, not slow.
  wait_until $((120 + $(stat -c %s "$file") / chunk)) run_ended "$log" "$pid" || true
  window_line=$(grep -o "window-bench.*" "$log" 2> /dev/null | head -n1 || true)
  if [[ $sample == 1 ]]; then
    # The resident size once the download is done, before the window closes.
    end_rss_kb=$(awk 'END { print $2 }' "$run/memory" 2> /dev/null)
  fi
  if [[ -d "$out" ]] && command -v import > /dev/null; then import -window root "$out/$name.png" 2> /dev/null || true; fi

  "$probe" close "Torvi Launcher" 2> /dev/null || true
  wait_until 20 bash -c "! kill -0 $pid 2> /dev/null" || kill "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
  forget_pid "$pid"
  if [[ -n "$sampler" ]]; then
    wait "$sampler" 2> /dev/null || true
    forget_pid "$sampler"
    peak_kb=$(awk '$3 > m { m = $3 } END { print m + 0 }' "$run/memory" 2> /dev/null)
  fi
  stop_server

  if [[ "$window_line" != "window-bench {"* ]]; then
    echo "the window run '$name' failed: ${window_line:-no result in the log}" >&2
    tail -n 20 "$run/stderr" >&2
    tail -n 20 "$log" >&2 2> /dev/null || true
    exit 1
  fi
  cmp "$file" "$data/torvilauncher/window-bench.bin" || { echo "the window's copy differs from the source" >&2; exit 1; }
  [[ "$(field 'r["bytes"]')" == "$(stat -c %s "$file")" ]] || { echo "the page counted other bytes: $window_line" >&2; exit 1; }
  rm -f "$data/torvilauncher/window-bench.bin"
}

field() { python3 -c 'import json, sys; print(eval(sys.argv[2], {"r": json.loads(sys.argv[1])}))' "${window_line#window-bench }" "$1"; }

# curl asks for the same ranges one after the other in one process: one operation per range
# (`next`), every body appended to standard output.
curl_run() {  # curl_run <file> <MiB>; sets curl_mbps
  local file=$1 mib=$2
  start_server "$file"
  local i
  for ((i = 0; i < mib; i++)); do
    ((i == 0)) || echo next
    printf 'url = "%s"\nrange = "%d-%d"\nnoproxy = "*"\nsilent\nshow-error\nwrite-out = "%%{stderr}%%{num_connects} %%{http_code} %%{size_download}\\n"\n' \
      "$url" $((i * chunk)) $(((i + 1) * chunk - 1))
  done > "$work/curl.config"
  local started=$EPOCHREALTIME
  curl -K "$work/curl.config" > "$work/curl.bin" 2> "$work/curl.out"
  local ended=$EPOCHREALTIME
  stop_server
  cmp "$file" "$work/curl.bin" || { echo "curl's copy differs from the source" >&2; exit 1; }
  local check
  check=$(awk -v n="$mib" -v c="$chunk" '
    NF == 3 { answers++; connects += $1; if ($2 != 206 || $3 != c) bad++ }
    END { if (answers != n) print "answers " answers " of " n; else if (bad) print bad " answers not 206 of one chunk";
          else if (connects != 1) print connects " connections"; else print "ok" }' "$work/curl.out")
  [[ "$check" == ok ]] || { echo "curl's run is not one connection of $mib ranges: $check" >&2; exit 1; }
  curl_mbps=$(awk -v b=$((mib * chunk)) -v s="$started" -v e="$ended" 'BEGIN { printf "%.1f", b / (e - s) / 1e6 }')
  rm -f "$work/curl.bin"
}

make_source "$size_mib" "$work/source.bin"
window_run "window-${size_mib}mib" "$work/source.bin" 0
window_mbps=$(field '"%.1f" % r["mbps"]')
window_seconds=$(field '"%.2f" % (r["ms"] / 1000)')
spent=$(field '", ".join("%s %.2f s" % (k, v / 1000) for k, v in r["spentMs"].items())')
curl_run "$work/source.bin" "$size_mib"
rm -f "$work/source.bin"

printf '%-58s %10s\n' "download of $size_mib MiB from 127.0.0.1 in 1 MiB ranges" "MB/s"
printf '%-58s %10s\n' "launcher window (page bridge, $window_seconds s)" "$window_mbps"
printf '%-58s %10s\n' "curl ($size_mib ranges over one connection)" "$curl_mbps"
awk -v w="$window_mbps" -v c="$curl_mbps" 'BEGIN { printf "%-58s %10.3f\n", "ratio window/curl", w / c }'
echo "time awaiting each command in the window: $spent"

if [[ "${MEMORY:-0}" == 1 ]]; then
  declare -A peaks
  for mib in 64 1024; do
    make_source "$mib" "$work/memory-source.bin"
    window_run "memory-${mib}mib" "$work/memory-source.bin" 1
    rm -f "$work/memory-source.bin"
    peaks[$mib]=$peak_kb
    awk -v m="$mib" -v p="$peak_kb" -v e="$end_rss_kb" -v r="$(field 'r["mbps"]')" 'BEGIN {
      printf "web process, %4d MiB run: peak resident %7.1f MiB (VmHWM), %7.1f MiB at the end; %.1f MB/s\n",
             m, p / 1024, e / 1024, r }'
  done
  awk -v a="${peaks[64]}" -v b="${peaks[1024]}" 'BEGIN {
    printf "web process peak growth from 64 MiB to 1 GiB: %+.1f MiB\n", (b - a) / 1024 }'
fi
if [[ $perf_ok == 1 ]]; then
  echo "perf data in $PERF_DIR (e.g. perf report -i $PERF_DIR/window-${size_mib}mib.perf.data --sort comm,dso)"
fi

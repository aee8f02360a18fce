#!/usr/bin/env bash
# Compares the page's chunked download through the http and fs capabilities with curl fetching
# the same file from the same loopback server. Usage: bench/plugins/run.sh [build dir]
# Environment: SIZE_MIB (default 256), RUNS (default 3; the best run of each counts).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/default}
size_mib=${SIZE_MIB:-256}
runs=${RUNS:-3}

cmake --build "$build" --target loopback_file_server plugin_chunk_bench > /dev/null

work=$(mktemp -d)
server_pid=""
cleanup() {
  if [[ -n "$server_pid" ]]; then kill "$server_pid" 2> /dev/null || true; wait "$server_pid" 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

head -c $((size_mib * 1048576)) /dev/urandom > "$work/file.bin"
"$build/bench/plugins/loopback_file_server" "$work/file.bin" > "$work/port" &
server_pid=$!
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.05; done
port=$(head -n1 "$work/port")
url="http://127.0.0.1:$port/file"
bytes=$((size_mib * 1048576))

best_curl=0
best_plugins=0
for _ in $(seq "$runs"); do
  rm -f "$work/curl.bin"
  seconds=$(curl -sS --noproxy '*' -o "$work/curl.bin" -w '%{time_total}' "$url")
  cmp -s "$work/file.bin" "$work/curl.bin" || { echo "curl download differs" >&2; exit 1; }
  best_curl=$(awk -v b="$bytes" -v s="$seconds" -v m="$best_curl" 'BEGIN { r = b / s / 1e6; print (r > m ? r : m) }')

  mkdir -p "$work/xdg/torvibench"
  target="$work/xdg/torvibench/file.bin"
  line=$(XDG_DATA_HOME="$work/xdg" no_proxy='*' "$build/bench/plugins/plugin_chunk_bench" "$url" "$target")
  cmp -s "$work/file.bin" "$target" || { echo "plugin download differs" >&2; exit 1; }
  rate=${line##*mbps=}
  best_plugins=$(awk -v r="$rate" -v m="$best_plugins" 'BEGIN { print (r > m ? r : m) }')
  rm -f "$target"
done

printf '%-44s %10s\n' "download of ${size_mib} MiB from 127.0.0.1" "MB/s"
printf '%-44s %10.1f\n' "curl (one request)" "$best_curl"
printf '%-44s %10.1f\n' "capabilities (1 MiB ranges, append writes)" "$best_plugins"
awk -v p="$best_plugins" -v c="$best_curl" 'BEGIN { printf "%-44s %10.2f  (goal >= 0.50)\n", "ratio", p / c }'

#!/usr/bin/env bash
# The updater's download and verification of a large update from a loopback server: throughput
# against curl on the same bytes and server, and the process's peak memory, which must stay far
# below the update's size (the download streams to a scratch file; the prehashed signature is
# checked piece by piece). Usage: bench/updater/run.sh [build dir]
# Environment: SIZE_MIB (default 256), RUNS (default 3; the best run of each counts).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/default}
size_mib=${SIZE_MIB:-256}
runs=${RUNS:-3}

cmake --build "$build" --target loopback_file_server update_download_bench > /dev/null

work=$(mktemp -d)
server_pid=""
cleanup() {
  if [[ -n "$server_pid" ]]; then kill "$server_pid" 2> /dev/null || true; wait "$server_pid" 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

head -c $((size_mib * 1048576)) /dev/urandom > "$work/update.bin"
minisign -G -W -p "$work/key.pub" -s "$work/key.sec" > /dev/null
minisign -S -s "$work/key.sec" -m "$work/update.bin" -x "$work/update.minisig" > /dev/null
pubkey=$(base64 -w0 "$work/key.pub")
signature=$(base64 -w0 "$work/update.minisig")

"$build/bench/plugins/loopback_file_server" "$work/update.bin" > "$work/port" &
server_pid=$!
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.05; done
url="http://127.0.0.1:$(head -n1 "$work/port")/file"
bytes=$((size_mib * 1048576))

best_curl=0
best_updater=0
peak=0
for _ in $(seq "$runs"); do
  seconds=$(curl -sS --noproxy '*' -o "$work/curl.bin" -w '%{time_total}' "$url")
  best_curl=$(awk -v b="$bytes" -v s="$seconds" -v m="$best_curl" 'BEGIN { r = b / s / 1e6; print (r > m ? r : m) }')
  line=$(no_proxy='*' "$build/bench/updater/update_download_bench" "$url" "$pubkey" "$signature")
  rate=$(sed 's/.*mbps=\([0-9.]*\).*/\1/' <<< "$line")
  rss=${line##*peak_rss_mib=}
  best_updater=$(awk -v r="$rate" -v m="$best_updater" 'BEGIN { print (r > m ? r : m) }')
  peak=$(awk -v r="$rss" -v m="$peak" 'BEGIN { print (r > m ? r : m) }')
done

echo "update of ${size_mib} MiB over loopback, best of $runs:"
echo "  curl to a file:               ${best_curl} MB/s"
echo "  updater download + verify:    ${best_updater} MB/s"
echo "  updater peak resident memory: ${peak} MiB"

#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang-19, the "fuzz" preset), makes their seed corpora with the
# real archive tools and runs every harness at once for a bounded time: $1 seconds each (default
# 60). Further arguments go to every harness (e.g. -runs=10000000 for a long run). Fails when any
# harness reports a crash, a sanitizer finding, a leak or a time-out; its input is then kept in
# build/fuzz/runs/<harness>-crash-* (or -leak-, -timeout-) for replay: <harness> <file>.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
harnesses=(zip_archive_fuzzer page_message_fuzzer path_glob_fuzzer url_pattern_fuzzer http_url_check_fuzzer)

scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
fuzz/make_seeds.sh build/fuzz/seeds

runs=build/fuzz/runs
mkdir -p "$runs"
pids=()
for harness in "${harnesses[@]}"; do
  mkdir -p "$runs/$harness"
  # The corpus grows across runs; the seeds are read as a second corpus every time.
  build/fuzz/fuzz/$harness -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$runs/$harness-" "$@" "$runs/$harness" "build/fuzz/seeds/$harness" \
    >"$runs/$harness.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!harnesses[@]}"; do
  harness=${harnesses[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$runs/$harness.log" | tail -1)
  if [[ $status -eq 0 ]]; then
    echo "$harness: ${executions:-?} executions, no crash"
  else
    failed=1
    echo "$harness: FAILED (exit $status) after ${executions:-?} executions; log: $runs/$harness.log"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*escaped|.*disagrees|.*serialised|.*answer|.*base64|.*host)' \
      "$runs/$harness.log" | head -20 || true
  fi
done
exit $failed

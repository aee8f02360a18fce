#!/usr/bin/env bash
# Decoding figures for the embedded asset table.
#   Whole process: the launcher's decoder (asset_stream_tool) against the brotli tool, both
#   decoding the same stream to /dev/null: the compiled table's largest script, and a synthetic
#   stream the size of the real main bundle.
#   Per call: the Google Benchmark binary (get_asset, a full page request, the decode path
#   against the library's one-shot decode).
# Usage: bench/assets/run.sh [BUILD_DIR]   (default build/default; the benchmarks must be built)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/default}
tool=$build/bench/assets/asset_stream_tool
bench=$build/bench/assets/asset_bench
for exe in "$tool" "$bench"; do
  [[ -x $exe ]] || { echo "missing $exe: build the benchmarks first" >&2; exit 1; }
done
command -v brotli >/dev/null || { echo "the brotli tool is needed (apt-get install brotli)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The largest script by decoded size.
read -r key stored plain < <("$tool" list | awk '$1 ~ /\.js$/' | sort -k3,3n | tail -n 1)
"$tool" dump "$key" "$work/largest.br"
"$tool" synthetic > "$work/synthetic.js"
brotli -q 11 -w 22 -c "$work/synthetic.js" > "$work/synthetic.br"

# Both decoders must agree with the source before their times mean anything.
"$tool" decode "$key" | cmp - <(brotli -d -c "$work/largest.br")
"$tool" decode-stream "$work/synthetic.br" | cmp - "$work/synthetic.js"

runs=200
loop_time() {  # mean wall time of $runs runs of "$@", in microseconds
  local start end
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do "$@" > /dev/null; done
  end=$(date +%s%N)
  echo $(( (end - start) / runs / 1000 ))
}

compare() {  # label, our command, brotli's command
  local label=$1 ours=$2 theirs=$3
  echo "== whole process: $label"
  if command -v hyperfine >/dev/null; then
    hyperfine --warmup 20 --runs "$runs" -N --export-markdown "$work/$label.md" \
      -n "get_asset path" "$ours" -n "brotli -d" "$theirs" > /dev/null
    cat "$work/$label.md"
  else
    echo "get_asset path: $(loop_time sh -c "$ours") us/run"
    echo "brotli -d:      $(loop_time sh -c "$theirs") us/run"
  fi
  echo
}

# Process start-up alone, for reading the figures below: the driver is C++ and loads more.
if command -v hyperfine >/dev/null; then
  echo "== start-up only"
  hyperfine --warmup 20 --runs "$runs" -N -i --export-markdown "$work/startup.md" \
    -n "asset_stream_tool (usage)" "$tool" -n "brotli --version" "brotli --version" > /dev/null
  cat "$work/startup.md"
  echo
fi
compare "largest-script" "$tool decode $key" "brotli -d -c $work/largest.br"
compare "synthetic-bundle" "$tool decode-stream $work/synthetic.br" "brotli -d -c $work/synthetic.br"
echo "largest script: $key, $plain bytes plain, $stored stored"
echo "synthetic bundle: $(stat -c %s "$work/synthetic.js") bytes plain, $(stat -c %s "$work/synthetic.br") stored"
echo

echo "== per call"
"$bench" --benchmark_min_time=0.5

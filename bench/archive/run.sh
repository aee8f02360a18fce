#!/usr/bin/env bash
# Whole-process comparisons for the archive commands, run through bench/archive/archive_tool:
# hashing against `openssl dgst -sha256`, extraction of a deflate archive of many files against
# Info-ZIP `unzip -o -q` and `bsdtar -xf`, and peak memory at two archive sizes.
# Usage: bench/archive/run.sh [SIZE_MIB] [BUILD_DIR]     (defaults: 1024, build/default)
# Inputs are made in a temporary folder that is removed at the end. Times are the best of
# RUNS (default 3) warm-cache runs; the file system's page cache is not dropped.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
size_mib=${1:-1024}
build_dir=${2:-$here/../../build/default}
runs=${RUNS:-3}
tool=$build_dir/bench/archive/archive_tool
for needed in "$tool" openssl unzip bsdtar zip python3 /usr/bin/time; do
  command -v "$needed" >/dev/null || { echo "missing: $needed" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/archive-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
quarter_mib=$(( size_mib / 4 > 0 ? size_mib / 4 : 1 ))

echo "making inputs of $size_mib MiB and $quarter_mib MiB in $work ..." >&2
head -c $(( size_mib * 1048576 )) /dev/urandom > "$work/blob"
head -c $(( quarter_mib * 1048576 )) "$work/blob" > "$work/blob.quarter"
python3 "$here/make_tree.py" "$work/tree" "$size_mib"
python3 "$here/make_tree.py" "$work/tree.quarter" "$quarter_mib"
(cd "$work/tree" && zip -q -r -6 "$work/big.zip" .)
(cd "$work/tree.quarter" && zip -q -r -6 "$work/quarter.zip" .)
rm -rf "$work/tree" "$work/tree.quarter"
files=$(unzip -Z1 "$work/big.zip" | wc -l)
files_quarter=$(unzip -Z1 "$work/quarter.zip" | wc -l)

# Runs "$@" RUNS times; prints "best_seconds max_rss_kib" (the largest RSS over the runs).
# Extraction commands get a fresh, empty $work/out for every run.
measure() {
  local best="" rss=0 line seconds kib
  for _ in $(seq "$runs"); do
    rm -rf "$work/out" && mkdir "$work/out" && sync
    /usr/bin/time -o "$work/time" -f "%e %M" "$@" >/dev/null
    line=$(tail -n 1 "$work/time")
    seconds=${line% *}
    kib=${line#* }
    if [[ -z "$best" ]] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$seconds; fi
    (( kib > rss )) && rss=$kib
  done
  echo "$best $rss"
}

row() {  # case tool mib result
  local seconds=${4% *} kib=${4#* }
  awk -v c="$1" -v t="$2" -v mib="$3" -v s="$seconds" -v k="$kib" 'BEGIN {
    rate = (s > 0) ? sprintf("%.0f", mib / s) : "inf";
    printf "%-30s %-26s %8.2f %9s %10.1f\n", c, t, s, rate, k / 1024 }'
}

# Checks that every extractor gives the same tree before any timing counts.
mkdir -p "$work/check.ours" "$work/check.ref"
"$tool" unzip "$work/big.zip" "$work/check.ours"
unzip -o -q "$work/big.zip" -d "$work/check.ref"
diff -r "$work/check.ours" "$work/check.ref" >/dev/null || { echo "extracted trees differ" >&2; exit 1; }
rm -rf "$work/check.ours" "$work/check.ref"
[[ "$("$tool" hash "$work/blob")" == "$(openssl dgst -sha256 -r "$work/blob" | cut -d' ' -f1)" ]] ||
  { echo "digests differ" >&2; exit 1; }

printf "%-30s %-26s %8s %9s %10s\n" "case" "tool" "seconds" "MiB/s" "maxRSS MiB"
row "sha256 ${size_mib} MiB" "archive_tool hash" "$size_mib" "$(measure "$tool" hash "$work/blob")"
row "sha256 ${size_mib} MiB" "openssl dgst -sha256" "$size_mib" "$(measure openssl dgst -sha256 "$work/blob")"
row "sha256 ${quarter_mib} MiB" "archive_tool hash" "$quarter_mib" "$(measure "$tool" hash "$work/blob.quarter")"
row "unzip ${size_mib} MiB, $files files" "archive_tool unzip" "$size_mib" \
  "$(measure "$tool" unzip "$work/big.zip" "$work/out")"
row "unzip ${size_mib} MiB, $files files" "unzip -o -q" "$size_mib" \
  "$(measure unzip -o -q "$work/big.zip" -d "$work/out")"
row "unzip ${size_mib} MiB, $files files" "bsdtar -xf" "$size_mib" \
  "$(measure bsdtar -xf "$work/big.zip" -C "$work/out")"
row "unzip ${quarter_mib} MiB, $files_quarter files" "archive_tool unzip" "$quarter_mib" \
  "$(measure "$tool" unzip "$work/quarter.zip" "$work/out")"
echo "(MiB/s counts uncompressed MiB for extraction; archive sizes: $(du -m "$work/big.zip" | cut -f1) MiB and $(du -m "$work/quarter.zip" | cut -f1) MiB)"

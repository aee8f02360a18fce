#!/usr/bin/env bash
# Path-glob matching time against path depth for patterns with 1, 4 and 8 "**" components; the
# "_BigO" lines give the fitted complexity (CPU time should read as N, linear in the depth).
# Usage: bench/scope/run.sh [BUILD_DIR]     (default: build/default)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build_dir=${1:-$here/../../build/default}
"$build_dir/bench/scope/scope_glob_bench"

#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh <dir> [cmake options...]
# The full compiler output goes to <dir>/build.log; warnings and errors are shown.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
mkdir -p "$dir"
if ! cmake -S "$root" -B "$dir" "$@" >"$dir/configure.log" 2>&1; then
  cat "$dir/configure.log" >&2
  exit 1
fi
if ! cmake --build "$dir" -j "$(nproc)" >"$dir/build.log" 2>&1; then
  grep -E -A5 'error|Error' "$dir/build.log" | head -n 80 >&2
  echo "build failed in $dir (full output: $dir/build.log)" >&2
  exit 1
fi
grep -E 'warning:' "$dir/build.log" | sort -u || true

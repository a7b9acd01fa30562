#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh <dir> [cmake options...]
# The full compiler output goes to <dir>/build.log. Every warning in it is shown,
# whatever tool printed it and in whatever case ("warning:", moc's "Warning:"),
# except those matched by a line of scripts/warnings-allowed.txt. With
# MORVANE_STRICT_WARNINGS=1 (the test command) a shown warning fails the build.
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
allowed=$(grep -v -E '^\s*(#|$)' "$root/scripts/warnings-allowed.txt" || true)
warnings=$(grep -i -E 'warning:' "$dir/build.log" "$dir/configure.log" | sort -u || true)
if [ -n "$allowed" ] && [ -n "$warnings" ]; then
  warnings=$(grep -v -F -e "$allowed" <<<"$warnings" || true)
fi
if [ -n "$warnings" ]; then
  printf '%s\n' "$warnings"
  if [ "${MORVANE_STRICT_WARNINGS:-0}" = 1 ]; then
    echo "build in $dir printed the warnings above (allow one only in scripts/warnings-allowed.txt)" >&2
    exit 1
  fi
fi
exit 0

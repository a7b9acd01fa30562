#!/usr/bin/env bash
# Runs every parser fuzz target of a fuzz build for a bounded time on a copy
# of its committed seed corpus (fuzz/corpus/<target>/). New inputs and crash
# reproducers stay in the build directory; the committed corpus is never
# modified. Exits non-zero when any target reports a crash, a leak, a timeout,
# running out of memory or a sanitizer report.
#   fuzz/run.sh <build dir> [seconds per target, default 60]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: fuzz/run.sh <build dir> [seconds]}" && pwd)
seconds=${2:-60}

targets=(wav_parser_fuzz aiff_parser_fuzz mp4_parser_fuzz)
status=0
for target in "${targets[@]}"; do
  binary=$(find "$build" -type f -name "$target" -perm -u+x | head -n 1)
  if [ -z "$binary" ]; then
    echo "fuzz: $target not built in $build" >&2
    status=1
    continue
  fi
  work="$build/fuzz-work/$target"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/findings"
  if [ -d "$here/corpus/$target" ]; then
    cp "$here/corpus/$target"/. "$work/corpus/" -r
  fi
  echo "fuzz: $target for ${seconds}s on $(find "$work/corpus" -type f | wc -l) seeds"
  log="$work/fuzz.log"
  if ! (cd "$work" && "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" >"$log" 2>&1); then
    echo "fuzz: $target FAILED; reproducers in $work/findings, log in $log" >&2
    tail -n 40 "$log" >&2
    status=1
    continue
  fi
  if grep -q -E "runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer" "$log"; then
    echo "fuzz: $target reported a sanitizer error; log in $log" >&2
    grep -m 5 -E "runtime error:|ERROR:" "$log" >&2
    status=1
    continue
  fi
  grep -E "^stat::number_of_executed_units|^stat::average_exec_per_sec|^stat::peak_rss_mb" "$log" | sed "s/^/fuzz: $target /"
done
exit $status

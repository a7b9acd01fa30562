#!/bin/sh
# Stand-in for the stem tool in the launcher tests. It records its arguments
# (each followed by a NUL byte) into $FAKE_STEM_ARGS when that is set, then runs
# the steps of the plan file $FAKE_STEM_PLAN, one per line:
#   out TEXT       print TEXT on standard output (printf %b escapes, no newline)
#   err TEXT       the same on standard error
#   waitfor PATH   wait until PATH exists (the test's go-ahead)
#   sleep SECONDS  sleep
#   exit CODE      exit with CODE
#   crash          die by SIGKILL
#   readstdin      read standard input up to its end
# Without a plan it prints "[Done 1/1]" and exits 0.
if [ -n "$FAKE_STEM_ARGS" ]; then
  : >"$FAKE_STEM_ARGS"
  for arg in "$@"; do printf '%s\0' "$arg" >>"$FAKE_STEM_ARGS"; done
fi
if [ -z "$FAKE_STEM_PLAN" ]; then
  printf '[Done 1/1]\n'
  exit 0
fi
while IFS= read -r line || [ -n "$line" ]; do
  verb=${line%% *}
  rest=${line#* }
  case $verb in
    out) printf '%b' "$rest" ;;
    err) printf '%b' "$rest" >&2 ;;
    waitfor) while [ ! -e "$rest" ]; do sleep 0.01; done ;;
    sleep) sleep "$rest" ;;
    exit) exit "$rest" ;;
    crash) kill -KILL $$ ;;
    readstdin) cat <&3 >/dev/null ;;
  esac
done 3<&0 <"$FAKE_STEM_PLAN"
exit 0

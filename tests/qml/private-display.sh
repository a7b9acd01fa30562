#!/usr/bin/env bash
# Runs a command on an X display of its own (a fresh Xvfb with Mesa's software
# OpenGL), so that tests running side by side never take each other's keyboard
# focus or window activation: private-display.sh <command> [args...]
set -u
dir=$(mktemp -d /tmp/morvane-display.XXXXXX)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/display" >"$dir/log" 2>&1 &
server=$!
for _ in $(seq 1 400); do
  [ -s "$dir/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.025
done
display=$(head -n 1 "$dir/display" 2>/dev/null)
if [ -z "$display" ]; then
  echo "private-display.sh: Xvfb did not start:" >&2
  cat "$dir/log" >&2
  kill "$server" 2>/dev/null
  rm -rf "$dir"
  exit 1
fi
DISPLAY=":$display" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit $status

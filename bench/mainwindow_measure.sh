#!/usr/bin/env bash
# Figures of the whole application under the test display and sound server:
#   bench/mainwindow_measure.sh            (after a build of build/)
# 1. start to first frame: the real program, from its start to the render
#    loop's first rendered frame, and the GUI thread's share of that frame;
# 2. the rest through bench/mainwindow_measure.qml (QML test runner): accepting
#    five one-hour files until play is enabled, CPU and GUI frame intervals while
#    five stems play through the chain, dropouts at the sound server, memory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/test-services.sh
source "$root/scripts/test-services.sh"
morvane_start_services
export HOME="$root/build/audio-home"
export QSG_RENDER_LOOP=threaded

runs=${RUNS:-5}
echo "== start to first frame ($runs runs)"
for run in $(seq 1 "$runs"); do
  log=$(mktemp)
  start=$(date +%s%N)
  QT_LOGGING_RULES="qt.scenegraph.time.renderloop.debug=true" \
    QT_MESSAGE_PATTERN='%{time yyyy-MM-ddThh:mm:ss.zzz} %{message}' \
    "$root/build/bin/morvane" 2>"$log" &
  pid=$!
  for _ in $(seq 1 400); do
    grep -q "Frame rendered" "$log" && break
    sleep 0.05
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  line=$(grep -m1 "Frame rendered" "$log" || true)
  if [ -z "$line" ]; then
    echo "run $run: no frame"; cat "$log"; rm -f "$log"; continue
  fi
  stamp=$(date -d "${line%% *}" +%s%N)
  echo "run $run: first frame after $(((stamp - start) / 1000000)) ms; ${line#* }"
  rm -f "$log"
done

echo "== loading, playback, memory"
log=$(mktemp)
QT_LOGGING_RULES="qt.scenegraph.time.renderloop.debug=true" \
  "$root/build/tests/qml/qml_test" -maxwarnings 0 -input "$root/bench/mainwindow_measure.qml" >"$log" 2>&1 &
pid=$!
# Which threads take the CPU while the five tones play: top's view of the
# process's threads over 5 s in the middle of the 20 s playback window.
for _ in $(seq 1 600); do grep -q "rss_five_hour_files_playing" "$log" && break; sleep 0.1; done
sleep 8
# Unnamed threads carry the program's name; the class (FF or RR) tells the
# audio threads. The main thread's row is left out: top shows the process's
# total there, while stack samples find the GUI thread asleep between frames.
classes=$(ps -L -o tid=,cls= -p "$pid" || true)
threads=$(top -H -b -d 5 -n 2 -p "$pid" |
  awk -v main="$pid" -v classes="$classes" '
    BEGIN { n = split(classes, c, "\n"); for (i = 1; i <= n; i++) { split(c[i], f, " "); cls[f[1]] = f[2] } }
    /^top -/ { frame++ }
    frame == 2 && $1 ~ /^[0-9]+$/ && $1 != main && $9 > 0.5 {
      printf "    %-28s %5.1f%%\n", $12 " (" cls[$1] ")", $9
    }' | head -12)
wait "$pid" || true
grep "FIGURE" "$log" | sed 's/.*FIGURE /  /'
# The kernel's per-thread accounting here does not add up to the process's;
# take the shares as a ranking.
echo "  busiest threads during playback (top, % of one core over 5 s):"
echo "$threads"
# The GUI thread's work per frame while playing (polish, wait for the render
# thread's sync, animations), from the render loop's own report.
work=$(grep "Frame prepared" "$log" |
  sed -E 's/.*polish=([0-9]+), lock=([0-9]+), blockedForSync=([0-9]+), animations=([0-9]+).*/\1 \2 \3 \4/' |
  awk '{print $1 + $2 + $3 + $4}' | sort -n || true)
if [ -n "$work" ]; then
  count=$(echo "$work" | wc -l)
  echo "  gui_thread_frame_work_median_ms $(echo "$work" | sed -n "$((count / 2 + 1))p")"
  echo "  gui_thread_frame_work_worst_ms $(echo "$work" | tail -1) (of $count frames)"
fi
# The render thread's time per frame (sync, render, swap): with Mesa's software
# rasteriser this is where the frame time goes.
render=$(grep "Frame rendered" "$log" | sed -E 's/.* in ([0-9]+)ms.*/\1/' | sort -n || true)
if [ -n "$render" ]; then
  count=$(echo "$render" | wc -l)
  echo "  render_thread_frame_median_ms $(echo "$render" | sed -n "$((count / 2 + 1))p")"
  echo "  render_thread_frame_worst_ms $(echo "$render" | tail -1) (of $count frames)"
fi
grep -E "FAIL|QWARN" "$log" || true
rm -f "$log"

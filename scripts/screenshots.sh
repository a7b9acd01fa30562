#!/usr/bin/env bash
# Renders every scene of tests/qml/screens (controls, dialogs, panels, the main
# window) to PNG under the test display, with the program's fonts and images:
#   scripts/screenshots.sh [scene name...]     pictures go to build/screenshots/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# shellcheck source=scripts/test-services.sh
source "$root/scripts/test-services.sh"
morvane_start_services
export HOME="$root/build/audio-home"
scenes=()
if (($#)); then
  for n in "$@"; do scenes+=("$root/tests/qml/screens/$n.qml"); done
else
  scenes=("$root"/tests/qml/screens/*.qml)
fi
"$root/build/tests/qml/qml_shot" "$root/build/screenshots" "${scenes[@]}"

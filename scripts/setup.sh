#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Morvane need:
#   scripts/setup.sh [--bench]   --bench adds what only the benchmarks need.
# Quick when everything is already there: apt runs only for missing packages.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  qtbase5-dev qtdeclarative5-dev qtdeclarative5-dev-tools libqt5svg5
  qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-controls
  qml-module-qtquick-dialogs qml-module-qtquick-layouts qml-module-qtgraphicaleffects
  qml-module-qt-labs-folderlistmodel qml-module-qt-labs-settings
  qml-module-qtquick-privatewidgets qml-module-qttest
  portaudio19-dev libjack-jackd2-dev
  libboost-dev libboost-thread-dev libboost-filesystem-dev libboost-iostreams-dev
  libboost-program-options-dev libboost-system-dev libboost-locale-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev ffmpeg
  nlohmann-json3-dev
  libgtest-dev libgmock-dev
  xvfb xauth libgl1-mesa-dri libxcb1-dev
  jackd2 libasound2-plugins alsa-utils
  clang-14 libclang-rt-14-dev
)

if [ "${1:-}" = --bench ]; then
  # Google Benchmark, and the LADSPA plug-ins the chain is measured against.
  packages+=(libbenchmark-dev libsndfile1 ladspa-sdk lsp-plugins-ladspa swh-plugins)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  # jackd2 asks whether to enable real-time scheduling; answer for it.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo_cmd[@]}" debconf-set-selections 2>/dev/null || true
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

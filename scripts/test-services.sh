#!/usr/bin/env bash
# Starts what the tests need besides the build: a virtual X display (Mesa's
# software OpenGL) and a JACK server on its dummy backend, which keeps exact real
# time. Source it: it exports DISPLAY and JACK_DEFAULT_SERVER (morvane_test_<pid>,
# or $MORVANE_JACK_SERVER) and registers a cleanup on exit. Starting it twice in
# one shell is harmless; a running server of that name is reused when it runs
# at the tests' rate.
morvane_start_services() {
  export LIBGL_ALWAYS_SOFTWARE=1
  # Qt warns without a runtime folder, and the QML tests fail on any warning.
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d /tmp/morvane-runtime.XXXXXX)
    export XDG_RUNTIME_DIR
  fi
  export QT_QUICK_BACKEND=${QT_QUICK_BACKEND:-}
  export JACK_NO_AUDIO_RESERVATION=1
  # No JACK client of the tests (nor jack_samplerate, nor the ALSA plugin) may
  # start a server of its own on the machine's real sound card.
  export JACK_NO_START_SERVER=1
  # A server of this run's own, so that two test runs on one machine never
  # share capture clients.
  export JACK_DEFAULT_SERVER=${MORVANE_JACK_SERVER:-morvane_test_$$}
  export MORVANE_TEST_RATE=48000
  MORVANE_SERVICE_PIDS=${MORVANE_SERVICE_PIDS:-}
  trap morvane_stop_services EXIT

  if [ -z "${MORVANE_XVFB_STARTED:-}" ]; then
    local n
    for n in $(seq 90 120); do
      if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then break; fi
    done
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/tmp/morvane-xvfb.log 2>&1 &
    MORVANE_SERVICE_PIDS="$MORVANE_SERVICE_PIDS $!"
    export DISPLAY=":$n"
    for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
    export MORVANE_XVFB_STARTED=1
  fi

  # ALSA's default device reaches this server through the .asoundrc that
  # tests/CMakeLists.txt gives the audio tests; the server serves one rate only,
  # so a stream at any other rate fails to open.
  if ! timeout 10 jack_lsp >/dev/null 2>&1; then
    if ! command -v jackd >/dev/null; then
      echo "jackd is missing (Debian package jackd2); the audio tests need it" >&2
      return 1
    fi
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "$MORVANE_TEST_RATE" -p 256 \
      >/tmp/morvane-jackd-"$JACK_DEFAULT_SERVER".log 2>&1 &
    MORVANE_SERVICE_PIDS="$MORVANE_SERVICE_PIDS $!"
    local ok=0
    for _ in $(seq 1 100); do
      if timeout 10 jack_lsp >/dev/null 2>&1; then ok=1; break; fi
      sleep 0.1
    done
    if [ "$ok" != 1 ]; then
      echo "The JACK test server did not start:" >&2
      cat /tmp/morvane-jackd-"$JACK_DEFAULT_SERVER".log >&2
      return 1
    fi
  fi
  local rate
  rate=$(timeout 10 jack_samplerate 2>/dev/null | tail -n 1)
  if [ "$rate" != "$MORVANE_TEST_RATE" ]; then
    echo "The JACK server \"$JACK_DEFAULT_SERVER\" runs at ${rate:-an unknown rate}, the tests need $MORVANE_TEST_RATE Hz" >&2
    return 1
  fi
}

morvane_stop_services() {
  local p
  for p in $MORVANE_SERVICE_PIDS; do kill "$p" 2>/dev/null || true; done
  for p in $MORVANE_SERVICE_PIDS; do wait "$p" 2>/dev/null || true; done
  MORVANE_SERVICE_PIDS=
  unset MORVANE_XVFB_STARTED
}

#!/usr/bin/env bash
# Starts what the tests need besides the build: a virtual X display (Mesa's
# software OpenGL) and a JACK server on its dummy backend, which keeps exact real
# time. Source it: it exports DISPLAY and JACK_DEFAULT_SERVER and registers a
# cleanup on exit. Starting it twice in one shell is harmless.
morvane_start_services() {
  export LIBGL_ALWAYS_SOFTWARE=1
  export QT_QUICK_BACKEND=${QT_QUICK_BACKEND:-}
  export JACK_NO_AUDIO_RESERVATION=1
  export JACK_DEFAULT_SERVER=morvane_test
  export MORVANE_TEST_RATE=48000
  MORVANE_SERVICE_PIDS=${MORVANE_SERVICE_PIDS:-}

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

  if ! jack_lsp >/dev/null 2>&1; then
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "$MORVANE_TEST_RATE" -p 256 \
      >/tmp/morvane-jackd.log 2>&1 &
    MORVANE_SERVICE_PIDS="$MORVANE_SERVICE_PIDS $!"
    local ok=0
    for _ in $(seq 1 100); do
      if jack_lsp >/dev/null 2>&1; then ok=1; break; fi
      sleep 0.1
    done
    if [ "$ok" != 1 ]; then
      echo "The JACK test server did not start:" >&2
      cat /tmp/morvane-jackd.log >&2
      return 1
    fi
  fi
  trap morvane_stop_services EXIT
}

morvane_stop_services() {
  local p
  for p in $MORVANE_SERVICE_PIDS; do kill "$p" 2>/dev/null || true; done
  for p in $MORVANE_SERVICE_PIDS; do wait "$p" 2>/dev/null || true; done
  MORVANE_SERVICE_PIDS=
  unset MORVANE_XVFB_STARTED
}

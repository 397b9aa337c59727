#!/usr/bin/env bash
# Installs what is needed, builds, and starts Tolvane. Without a display, starts a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Only the program: the tests and benchmarks are built by scripts/test.sh.
TEST_BUILD=OFF TARGET=tolvane bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting a virtual X display (Xvfb) with openbox and a tray (trayer)."
  fifo=$(mktemp -u); mkfifo "$fifo"
  Xvfb -displayfd 5 -screen 0 1440x900x24 -nolisten tcp 5>"$fifo" &
  xvfb_pid=$!
  read -r num < "$fifo"; rm -f "$fifo"
  export DISPLAY=":$num"
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
  tray_pid=$!
  trap 'kill $tray_pid $wm_pid $xvfb_pid 2>/dev/null' EXIT
  echo "Virtual display is $DISPLAY."
fi
status=0
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  dbus-run-session -- ./build/src/tolvane "$@" || status=$?
else
  ./build/src/tolvane "$@" || status=$?
fi
exit $status

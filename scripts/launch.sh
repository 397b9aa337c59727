#!/usr/bin/env bash
# Starts the built Tolvane (scripts/run.sh builds it first). Without a display it starts a virtual
# one (Xvfb) with openbox and a tray (trayer); without a session bus, a private one.
# Ctrl+C, SIGTERM or SIGHUP go to the program, which stops its project tasks and quits; only then
# is what this script started ended, the display last.
# As root it runs the program as the user who called sudo; as root itself only with
# TOLVANE_RUN_AS_ROOT=1. TOLVANE_PROGRAM names another executable to start (the tests use it).
set -euo pipefail
cd "$(dirname "$0")/.."
program=${TOLVANE_PROGRAM:-$PWD/build/src/tolvane}

if [ "$(id -u)" -eq 0 ] && [ "${TOLVANE_RUN_AS_ROOT:-}" != 1 ]; then
  if [ -z "${SUDO_USER:-}" ] || [ "$SUDO_USER" = root ]; then
    echo "Tolvane is not started as root: its files would go to root's home and it could stop every" >&2
    echo "user's servers. Start it as your own user, or set TOLVANE_RUN_AS_ROOT=1 to do it anyway." >&2
    exit 1
  fi
  home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
  echo "Starting Tolvane as $SUDO_USER, who called sudo."
  # setpriv changes the user in place: the signals keep reaching this script's own process.
  exec setpriv --reuid="$SUDO_USER" --regid="$(id -g "$SUDO_USER")" --init-groups env -u SUDO_USER -u SUDO_UID -u SUDO_GID -u SUDO_COMMAND -u MAIL \
    HOME="$home" USER="$SUDO_USER" LOGNAME="$SUDO_USER" bash "$PWD/scripts/launch.sh" "$@"
fi

started=()  # what this script started, in the order it is ended (the display last)
program_pid=""
stop_started() {
  local pid
  for pid in "${started[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  started=()
}
trap stop_started EXIT
# Until the program runs, a signal just ends the script (and, through the trap above, what it started).
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Each helper gets a session of its own, so the terminal's Ctrl+C reaches the script alone.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting a virtual X display (Xvfb) with openbox and a tray (trayer)."
  runtime=$(mktemp -d)
  trap 'stop_started; rm -rf "$runtime"' EXIT
  mkfifo "$runtime/display"
  setsid Xvfb -displayfd 5 -screen 0 1440x900x24 -nolisten tcp 5>"$runtime/display" &
  xvfb_pid=$!
  read -r num < "$runtime/display" || true
  [ -n "$num" ] || { echo "Xvfb did not start." >&2; exit 1; }
  export DISPLAY=":$num"
  # Ctrl+Alt+arrows and the screen's edges belong to the program's window layouts.
  wm=(openbox --sm-disable)
  if [ -f /etc/xdg/openbox/rc.xml ] && python3 scripts/openbox-rc.py /etc/xdg/openbox/rc.xml "$runtime/rc.xml"; then
    wm+=(--config-file "$runtime/rc.xml")
  fi
  setsid "${wm[@]}" >/dev/null 2>&1 &
  wm_pid=$!
  setsid trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
  started=($! "$wm_pid" "$xvfb_pid")
  # The program's windows are placed by the window manager: wait for it (a few seconds at most).
  for _ in $(seq 1 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  echo "Virtual display is $DISPLAY."
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  [ -n "${runtime:-}" ] || { runtime=$(mktemp -d); trap 'stop_started; rm -rf "$runtime"' EXIT; }
  mkfifo "$runtime/bus"
  setsid dbus-daemon --session --nofork --nopidfile --print-address=5 5>"$runtime/bus" &
  started=($! "${started[@]}")
  read -r address < "$runtime/bus" || true
  [ -n "$address" ] || { echo "dbus-daemon did not start." >&2; exit 1; }
  export DBUS_SESSION_BUS_ADDRESS=$address
  echo "Private session bus: $address (a second start or gdbus reaches the program only on it)."
fi

setsid "$program" "$@" &
program_pid=$!
signals=0
pass_on() {
  signals=$((signals + 1))
  # A third signal: the program did not quit, end it outright.
  if [ "$signals" -ge 3 ]; then kill -KILL "$program_pid" 2>/dev/null || true
  else kill -TERM "$program_pid" 2>/dev/null || true; fi
}
trap pass_on INT TERM HUP
status=""
while :; do
  before=$signals
  set +e
  wait "$program_pid"
  waited=$?
  set -e
  # A wait cut short by a signal: the program is still to be waited for.
  if [ "$signals" -ne "$before" ] && [ "$waited" -gt 128 ]; then status=$waited; continue; fi
  # Already told (the signal came just after it ended): keep what it was.
  [ "$waited" -eq 127 ] && [ -n "$status" ] && break
  status=$waited
  break
done
exit "$status"

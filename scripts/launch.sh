#!/usr/bin/env bash
# Starts the built Tolvane (scripts/run.sh builds it first). Without a display it starts a virtual
# one (Xvfb) with openbox and a tray (trayer); without a session bus it takes the user's own (the
# one in their runtime folder) or, failing that, starts a private one.
# Ctrl+C, SIGTERM or SIGHUP go to the program, which stops its project tasks and quits; only then
# is what this script started ended, the display last. Killed outright (SIGKILL), the script leaves
# that to its keeper (scripts/launch-keeper.sh).
# As root it runs the program as the user who called sudo; as root itself only with
# TOLVANE_RUN_AS_ROOT=1. TOLVANE_PROGRAM names another executable to start (the tests use it).
set -euo pipefail
cd "$(dirname "$0")/.."
program=${TOLVANE_PROGRAM:-$PWD/build/src/tolvane}
source scripts/launch-common.sh
# Help starts nothing, so root itself gets it too: the program's own text, else the script's usage.
if is_plain_root && wants_help "$@"; then
  [ -x "$program" ] && exec "$program" "$@"
  echo "Usage: scripts/run.sh [--onboarding] [--settings] [--dev-ui] [-h | --help]"
  echo "Builds and starts Tolvane; after a build, --help lists what each option does."
  exit 0
fi
refuse_plain_root

# A runtime folder of the user's own: the one named, else the one the system made at their login.
runtime_folder_of() {  # user
  local uid dir
  uid=$(id -u "$1")
  for dir in "${XDG_RUNTIME_DIR:-}" "/run/user/$uid"; do
    if [ -n "$dir" ] && [ -d "$dir" ] && [ ! -L "$dir" ] && [ "$(stat -c %u "$dir")" = "$uid" ]; then
      echo "$dir"
      return
    fi
  done
}

if [ "$(id -u)" -eq 0 ] && [ "${TOLVANE_RUN_AS_ROOT:-}" != 1 ]; then
  home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
  echo "Starting Tolvane as $SUDO_USER, who called sudo."
  # sudo dropped the user's runtime folder and bus; they are found again there.
  user_runtime=$(runtime_folder_of "$SUDO_USER")
  # setpriv changes the user in place: the signals keep reaching this script's own process.
  exec setpriv --reuid="$SUDO_USER" --regid="$(id -g "$SUDO_USER")" --init-groups env -u SUDO_USER -u SUDO_UID -u SUDO_GID -u SUDO_COMMAND -u MAIL \
    -u XDG_RUNTIME_DIR ${user_runtime:+XDG_RUNTIME_DIR="$user_runtime"} \
    HOME="$home" USER="$SUDO_USER" LOGNAME="$SUDO_USER" bash "$PWD/scripts/launch.sh" "$@"
fi

# Help needs no display, window manager, tray or bus: the program answers it before it looks for one.
for argument in "$@"; do
  case $argument in -h | --help) exec "$program" "$@" ;; esac
done

# The run's folder: the pipes the helpers answer on, their output, and what was started, one line
# each ("name pid start-time"), for the keeper.
run=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-run.XXXXXX")
exec 7> >(exec setsid bash "$PWD/scripts/launch-keeper.sh" "$run")
keeper=$!
started=()  # what this script started, in the order it is ended (the display last)
program_pid=""
record() {  # name pid; a helper is ended by this script too, the program is waited for
  local facts
  facts=$(process_facts "$2") || facts="gone 0"
  echo "$1 $2 ${facts#* }" >>"$run/started"
  [ "$1" = program ] || started=("$2" "${started[@]}")
}
stop_started() {
  local pid
  # A helper whose start a signal interrupted before it was recorded is the last one started.
  local last=${!:-}
  if [ -n "$last" ] && [ "$last" != "$keeper" ] && [ "$last" != "$program_pid" ] && [[ " ${started[*]} " != *" $last "* ]]; then started=("$last" "${started[@]}"); fi
  for pid in "${started[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  started=()
}
end_run() {
  (trap '' PIPE; echo done >&7) 2>/dev/null || true
  exec 7>&-
  wait "$keeper" 2>/dev/null || true
  stop_started
  rm -rf "$run"
}
trap end_run EXIT
# Until the program runs, a signal just ends the script (and, through the trap above, what it started).
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Each helper gets a session of its own, so the terminal's Ctrl+C reaches the script alone, and none
# holds the keeper's pipe. Their output goes to the run's folder.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting a virtual X display (Xvfb) with openbox and a tray (trayer); their messages go to $run."
  mkfifo "$run/display"
  setsid Xvfb -displayfd 5 -screen 0 1440x900x24 -nolisten tcp 5>"$run/display" >"$run/Xvfb.log" 2>&1 7>&- &
  record Xvfb $!
  read -r num < "$run/display" || true
  [ -n "$num" ] || { echo "Xvfb did not start: $(tail -n 3 "$run/Xvfb.log")" >&2; exit 1; }
  export DISPLAY=":$num"
  # Ctrl+Alt+arrows and the screen's edges belong to the program's window layouts.
  wm=(openbox --sm-disable)
  if [ -f /etc/xdg/openbox/rc.xml ] && python3 scripts/openbox-rc.py /etc/xdg/openbox/rc.xml "$run/rc.xml"; then
    wm+=(--config-file "$run/rc.xml")
  fi
  setsid "${wm[@]}" >"$run/openbox.log" 2>&1 7>&- &
  record openbox $!
  setsid trayer --edge top --align right --widthtype request --height 24 >"$run/trayer.log" 2>&1 7>&- &
  record trayer $!
  trayer_pid=$!
  # The program's windows are placed by the window manager: wait for it (a few seconds at most).
  for _ in $(seq 1 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  kill -0 "$trayer_pid" 2>/dev/null || echo "The tray (trayer) ended at its start: $(tail -n 3 "$run/trayer.log")" >&2
  echo "Virtual display is $DISPLAY."
fi
# Without a runtime folder the toolkit warns on every start: one of the run's own.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  mkdir -m 700 "$run/runtime"
  export XDG_RUNTIME_DIR=$run/runtime
fi
# The user's own bus, where their session (or the system, at their login) made one.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -S "$XDG_RUNTIME_DIR/bus" ] && [ -O "$XDG_RUNTIME_DIR/bus" ]; then
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  mkfifo "$run/bus"
  setsid dbus-daemon --session --nofork --nopidfile --print-address=5 5>"$run/bus" >"$run/dbus-daemon.log" 2>&1 7>&- &
  record dbus-daemon $!
  read -r address < "$run/bus" || true
  [ -n "$address" ] || { echo "dbus-daemon did not start: $(tail -n 3 "$run/dbus-daemon.log")" >&2; exit 1; }
  export DBUS_SESSION_BUS_ADDRESS=$address
  echo "Private session bus: $address (a second start or gdbus reaches the program only on it)."
fi

setsid "$program" "$@" 7>&- &
program_pid=$!
record program "$program_pid"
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

#!/usr/bin/env bash
# scripts/launch.sh with a stand-in program: Ctrl+C (SIGINT to the terminal's process group),
# SIGTERM and SIGHUP reach the program while its display and bus still answer, the program's own
# task ends with it, and everything the script started is gone when it returns, also when the script
# is killed outright or signalled while it starts its display; the user's own bus and runtime folder
# are taken where they exist, the helpers' output stays out of the terminal; as root it starts the
# program as the user who called sudo (on that user's bus), and refuses root itself, run.sh before
# it builds.
# Usage: launch-script.sh SOURCE_DIR [signals|sessions]  (the first: the signals and the helpers'
# output; the second: the caller's display and bus, the user's runtime folder, sudo and root;
# both when not named)
set -uo pipefail
source_dir=$1
part=${2:-}
launch="$source_dir/scripts/launch.sh"
work=$(mktemp -d)
chmod 755 "$work"
extra_pids=()
cleanup() {
  for p in "${extra_pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The waits below are for a quiet machine, stretched as run-test.sh's: by the test's limit over the
# default 300 s or the load per core, whichever is more.
stretch=$(awk -v limit="${TOLVANE_TEST_TIMEOUT:-300}" -v cores="$(nproc 2>/dev/null || echo 1)" '
  { s = limit / 300; l = $1 / cores; if (l > s) s = l; if (s < 1) s = 1; print int(s + 0.999) }' /proc/loadavg)

# The stand-in: runs a task, says where it runs, and on SIGTERM checks that its display and bus
# still answer before it ends the task and quits.
cat >"$work/program" <<'EOF'
#!/usr/bin/env bash
out=$STANDIN_OUT
# Its own messages are not the script's output.
exec 2>>"$out/standin.err"
sleep 1000 &
task=$!
on_term() {
  display=gone; bus=gone
  if [ -z "${DISPLAY:-}" ] || xdpyinfo >/dev/null 2>&1; then display=answers; fi
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId >/dev/null 2>&1 && bus=answers
  echo "display=$display bus=$bus" >"$out/term"
  kill "$task"
  wait "$task"
  exit 0
}
trap on_term TERM
desktops=""
# Only a window manager sets the number of desktops (a display without one is asked once).
for _ in $(seq 1 50); do
  desktops=$(xprop -root _NET_NUMBER_OF_DESKTOPS 2>/dev/null | sed -n 's/.* = //p')
  [ -n "$desktops" ] && break
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || break
  sleep 0.1
done
echo "bus=${DBUS_SESSION_BUS_ADDRESS:-} runtime=${XDG_RUNTIME_DIR:-} jobs=${JOBS:-}" >"$out/env"
echo "$task $(id -un) ${desktops:-none} $*" >"$out/ready.new" && mv "$out/ready.new" "$out/ready"
while :; do sleep 0.1 & wait $!; done
EOF
chmod 755 "$work/program"

wait_for() {  # file, tenths of a second
  local i
  for ((i = 0; i < $2 * stretch; i++)); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}

# A command started in the background by a script ignores SIGINT, as the script it starts would,
# and under nohup SIGHUP too; a shell cannot trap a signal ignored at its start: put both back, as
# in a terminal's foreground.
interruptible='import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); signal.signal(signal.SIGHUP, signal.SIG_DFL); os.execvp(sys.argv[1], sys.argv[1:])'

# Running: a process that ended is gone even before anyone reaps it.
running() {
  local stat
  [ -n "$1" ] && stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  [[ "${stat##*) }" != Z* ]]
}

# Waits until none of the pids runs (the keeper of a killed script ends them after it), at most 30 s
# (stretched).
wait_gone() {
  local i pid alive
  for ((i = 0; i < 300 * stretch; i++)); do
    alive=""
    for pid in "$@"; do running "$pid" && alive=1; done
    [ -z "$alive" ] && return 0
    sleep 0.1
  done
  return 1
}

# The environment every start begins from: nothing of the caller's session.
start_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u SUDO_USER -u XDG_RUNTIME_DIR -u JOBS)

# One start: how to start it (env assignments), what to send, and what to expect. SIGKILL leaves
# the stop to the script's keeper, and the script's status is the kill's.
#   $1 name  $2 signal  $3 "group" (Ctrl+C: the whole process group) or "script"  $4... env
run_case() {
  local name=$1 signal=$2 target=$3
  shift 3
  local out="$work/$name"
  mkdir -p "$out" "$out/tmp"
  chmod 777 "$out" "$out/tmp"
  "${start_env[@]}" STANDIN_OUT="$out" TMPDIR="$out/tmp" \
    TOLVANE_PROGRAM="$work/program" TOLVANE_RUN_AS_ROOT="$as_root" "$@" \
    python3 -c "$interruptible" setsid bash "$launch" --settings >"$out/log" 2>&1 &
  local script=$!
  if ! wait_for "$out/ready" 300; then
    fail "$name: the program never started"; cat "$out/log"
    kill -KILL -- "-$script" 2>/dev/null
    return
  fi
  local children
  children=$(ps -o pid= --ppid "$script" | tr -s ' \n' ' ')
  read -r task user desktops args <"$out/ready"
  local pid trayer="" started=""
  for pid in $children; do
    [ "$(ps -o comm= -p "$pid")" = trayer ] && trayer=$pid
    ps -o args= -p "$pid" | grep -q launch-keeper.sh || started+="$pid "
  done
  # The tray's messages are kept in the run's folder, not thrown away or shown in the terminal.
  [ -z "$trayer" ] || [[ "$(readlink "/proc/$trayer/fd/2")" == "$out/tmp/tolvane-run."*/trayer.log ]] ||
    fail "$name: trayer's output goes to $(readlink "/proc/$trayer/fd/2")"
  if [ "$target" = group ]; then kill "-$signal" -- "-$script"; else kill "-$signal" "$script"; fi
  local waited=0
  while kill -0 "$script" 2>/dev/null && [ "$waited" -lt $((300 * stretch)) ]; do sleep 0.1; waited=$((waited + 1)); done
  if kill -0 "$script" 2>/dev/null; then fail "$name: the script did not end"; kill -KILL -- "-$script"; fi
  { wait "$script"; } 2>/dev/null
  local status=$? expected=0
  [ "$signal" = KILL ] && expected=137
  [ "$status" -eq "$expected" ] || fail "$name: the script ended with $status, not $expected"
  wait_gone $children "$task"
  wait_for "$out/term" 50 || fail "$name: the program was not told to quit"
  [ "$(cat "$out/term" 2>/dev/null)" = "display=answers bus=answers" ] ||
    fail "$name: at the program's quit: $(cat "$out/term" 2>/dev/null)"
  [ "$args" = "--settings" ] || fail "$name: the program's arguments were '$args'"
  running "$task" && { fail "$name: the program's task is left running"; kill "$task"; }
  for pid in $children; do
    running "$pid" && { fail "$name: $(ps -o args= -p "$pid") ($pid), started by the script, is left running"; kill "$pid"; }
  done
  [ -z "$(ls -A "$out/tmp")" ] || fail "$name: the run's folder is left: $(ls -A "$out/tmp")"
  echo "$name: $user $desktops $(cat "$out/term" 2>/dev/null)"
  last_user=$user last_desktops=$desktops last_started=$started last_env=$(cat "$out/env") last_log=$out/log
}

# CI runs the suite as root: root is asked for explicitly, except where the refusal is the case.
as_root=
[ "$(id -u)" -eq 0 ] && as_root=1
last_user="" last_desktops="" last_started="" last_env="" last_log=""

if [ "$part" != sessions ]; then
  # The window manager's configuration leaves Ctrl+Alt keys and the screen's edges to the program
  # and keeps the rest of the system's (Alt+Tab, the mouse bindings that move windows).
  if [ -f /etc/xdg/openbox/rc.xml ]; then
    python3 "$source_dir/scripts/openbox-rc.py" /etc/xdg/openbox/rc.xml "$work/rc.xml" || fail "openbox-rc.py failed"
    grep -qi 'keybind key="C-A-' "$work/rc.xml" && fail "openbox keeps Ctrl+Alt key bindings"
    grep -q '<screenEdgeWarpTime>0</screenEdgeWarpTime>' "$work/rc.xml" || fail "openbox still switches desktops at the edges"
    grep -q 'keybind key="A-Tab"' "$work/rc.xml" || fail "openbox lost its other key bindings"
    grep -q 'action name="Move"' "$work/rc.xml" || fail "openbox lost its mouse bindings"
  fi

  # No display, no bus, no runtime folder: the script starts the display and a bus, makes a runtime
  # folder of the run's own (the toolkit warns without one) and prints nothing but its own lines.
  run_case ctrl-c INT group
  [ "$last_desktops" = 1 ] || fail "ctrl-c: the virtual desktop has $last_desktops desktops, not one"
  [ -z "$as_root" ] || [ "$last_user" = root ] || fail "ctrl-c: ran as $last_user, asked to run as root"
  [[ "$last_env" == *" runtime=$work/ctrl-c/tmp/tolvane-run."*/runtime" "* ]] || fail "ctrl-c: runtime folder: $last_env"
  noise=$(grep -v -e '^No display found: starting a virtual X display' -e '^Virtual display is :' \
    -e '^Private session bus: ' "$last_log")
  [ -z "$noise" ] || fail "ctrl-c: the terminal got more than the script's own lines: $noise"
  run_case sigterm TERM script
  # Killed outright: its keeper stops the program while the display and bus still answer, then them.
  run_case killed KILL script

  # A signal while the display starts: the display server started so far ends too.
  mkdir -p "$work/stubs"
  cat >"$work/stubs/Xvfb" <<'STUB'
#!/usr/bin/env bash
echo $$ >"$STANDIN_OUT/xvfb.pid"
exec sleep 1000
STUB
  chmod 755 "$work/stubs/Xvfb"
  for signal in TERM KILL; do
    out="$work/starting-$signal"
    mkdir -p "$out/tmp"
    "${start_env[@]}" PATH="$work/stubs:$PATH" STANDIN_OUT="$out" TMPDIR="$out/tmp" TOLVANE_PROGRAM="$work/program" \
      TOLVANE_RUN_AS_ROOT="$as_root" setsid bash "$launch" >"$out/log" 2>&1 &
    script=$!
    if wait_for "$out/xvfb.pid" 300; then
      stub=$(cat "$out/xvfb.pid")
      kill "-$signal" "$script"
      { wait "$script"; } 2>/dev/null
      before=$failures
      wait_gone "$stub" || { fail "starting-$signal: the display server is left running"; kill "$stub"; }
      [ -e "$out/ready" ] && fail "starting-$signal: the program was started"
      wait_gone $(pgrep -f "launch-keeper.sh $out/tmp/") || fail "starting-$signal: the keeper is left running"
      [ -z "$(ls -A "$out/tmp")" ] || fail "starting-$signal: the run's folder is left: $(ls -A "$out/tmp")"
      [ "$failures" -eq "$before" ] && echo "starting-$signal: the display server ended with the script"
    else
      fail "starting-$signal: the display server was never started"; cat "$out/log"
      kill -KILL -- "-$script" 2>/dev/null
    fi
  done
fi

if [ "$part" != signals ]; then
  # Help is the program's to answer, and needs nothing started: no display, window manager, tray or
  # bus, no run's folder; run.sh (a copy whose install and build steps only say they ran) the same.
  printf '#!/usr/bin/env bash\necho "display=${DISPLAY:-} bus=${DBUS_SESSION_BUS_ADDRESS:-} args=$*"\n' >"$work/help-program"
  chmod 755 "$work/help-program"
  help_checkout="$work/help-checkout"
  mkdir -p "$help_checkout/scripts"
  cp "$source_dir"/scripts/{run,launch,launch-keeper,launch-common}.sh "$help_checkout/scripts/"
  for step in install-deps build; do printf 'touch "%s/%s.ran"\n' "$work" "$step" >"$help_checkout/scripts/$step.sh"; done
  for how in "launch.sh --help" "launch.sh -h" "launch.sh --settings --help" "run.sh --help"; do
    read -r script_name arguments <<<"$how"
    out="$work/help-${script_name%.sh}${arguments// /}"
    mkdir -p "$out/tmp"
    # shellcheck disable=SC2086
    "${start_env[@]}" TMPDIR="$out/tmp" TOLVANE_PROGRAM="$work/help-program" TOLVANE_RUN_AS_ROOT="$as_root" \
      timeout $((30 * stretch)) bash "$help_checkout/scripts/$script_name" $arguments >"$out/log" 2>&1
    status=$?
    [ "$status" -eq 0 ] || fail "$how: ended with $status"
    [ "$(cat "$out/log")" = "display= bus= args=$arguments" ] || fail "$how: said '$(cat "$out/log")'"
    [ -z "$(ls -A "$out/tmp")" ] || fail "$how: a run's folder was made: $(ls -A "$out/tmp")"
  done
  [ -e "$work/build.ran" ] || fail "run.sh --help: the program was not built first"
  echo "help: answered with nothing started"

  # A display of the caller's: left alone, only the private bus the script started ends.
  Xvfb -displayfd 5 -screen 0 640x480x24 -nolisten tcp 5>"$work/display" &
  extra_pids+=($!)
  for _ in $(seq 1 $((100 * stretch))); do [ -s "$work/display" ] && break; sleep 0.1; done
  own_display=":$(head -n1 "$work/display")"
  run_case display-set TERM script DISPLAY="$own_display"
  xdpyinfo -display "$own_display" >/dev/null 2>&1 || fail "display-set: the caller's own display was ended"

  # A display and a bus of the caller's: the script starts nothing but the program.
  dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$work/bus"
  own_bus=$(sed -n 1p "$work/bus")
  extra_pids+=("$(sed -n 2p "$work/bus")")
  run_case both-set HUP script DISPLAY="$own_display" DBUS_SESSION_BUS_ADDRESS="$own_bus"
  [ "$(echo $last_started | wc -w)" = 1 ] || fail "both-set: the script started more than the program (and its keeper): $last_started"

  # A bus in the user's runtime folder (a desktop session's, or the one the system starts at login),
  # though the variable naming it is gone: taken, no private one started.
  user_bus() {  # folder user: a bus of that user's at folder/bus
    mkdir -p "$1"
    chown "$2" "$1"
    chmod 700 "$1"
    # Only root may change its user (or drop its groups): the caller's own bus is started as is.
    local as=()
    [ "$2" = "$(id -un)" ] || as=(setpriv --reuid="$2" --regid="$(id -g "$2")" --clear-groups)
    "${as[@]}" dbus-daemon --session --fork --address="unix:path=$1/bus" --print-pid=1 >"$work/bus-pid"
    extra_pids+=("$(cat "$work/bus-pid")")
  }
  user_bus "$work/runtime-own" "$(id -un)"
  run_case user-bus TERM script DISPLAY="$own_display" XDG_RUNTIME_DIR="$work/runtime-own"
  [ "$last_env" = "bus=unix:path=$work/runtime-own/bus runtime=$work/runtime-own jobs=" ] || fail "user-bus: $last_env"
  [ "$(echo $last_started | wc -w)" = 1 ] || fail "user-bus: the script started more than the program (and its keeper): $last_started"

  if [ "$(id -u)" -eq 0 ]; then
    # Through sudo: the program runs as the user who called it.
    user=$(getent passwd nobody >/dev/null && echo nobody)
    # A checkout in root's home is out of that user's reach: nothing to start as them then.
    if [ -n "$user" ] && ! setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups test -r "$launch"; then
      echo "sudo: skipped, $user cannot read $launch"
      user=""
    fi
    if [ -n "$user" ]; then
      run_case sudo TERM script SUDO_USER="$user" TOLVANE_RUN_AS_ROOT=
      [ "$last_user" = "$user" ] || fail "sudo: the program ran as $last_user, not $user"
      # On that user's own bus and runtime folder, with the build's JOBS; root's are not theirs.
      user_bus "$work/runtime-user" "$user"
      run_case sudo-bus TERM script SUDO_USER="$user" TOLVANE_RUN_AS_ROOT= JOBS=2 XDG_RUNTIME_DIR="$work/runtime-user"
      [ "$last_env" = "bus=unix:path=$work/runtime-user/bus runtime=$work/runtime-user jobs=2" ] || fail "sudo-bus: $last_env"
      run_case sudo-root-runtime TERM script SUDO_USER="$user" TOLVANE_RUN_AS_ROOT= XDG_RUNTIME_DIR="$work/runtime-own"
      [[ "$last_env" != *"runtime-own"* ]] || fail "sudo-root-runtime: took root's runtime folder: $last_env"
    fi
    # Root itself: refused, nothing started, unless asked for.
    mkdir -p "$work/root"
    env -u SUDO_USER -u TOLVANE_RUN_AS_ROOT STANDIN_OUT="$work/root" TOLVANE_PROGRAM="$work/program" \
      bash "$launch" >"$work/root/log" 2>&1
    status=$?
    [ "$status" -eq 1 ] || fail "root: ended with $status, not 1"
    grep -q "TOLVANE_RUN_AS_ROOT=1" "$work/root/log" || fail "root: the refusal does not say how: $(cat "$work/root/log")"
    [ -e "$work/root/ready" ] && fail "root: the program was started"
    # run.sh refuses it in the same words before it installs or builds anything (here a copy of the
    # scripts whose install and build steps only say they ran).
    checkout="$work/checkout"
    mkdir -p "$checkout/scripts"
    cp "$source_dir"/scripts/{run,launch,launch-keeper,launch-common}.sh "$checkout/scripts/" 2>/dev/null
    for step in install-deps build; do printf 'touch "%s/%s.ran"\n' "$work/root" "$step" >"$checkout/scripts/$step.sh"; done
    env -u SUDO_USER -u TOLVANE_RUN_AS_ROOT TOLVANE_PROGRAM="$work/program" bash "$checkout/scripts/run.sh" >"$work/root/run-log" 2>&1
    status=$?
    [ "$status" -eq 1 ] || fail "root run.sh: ended with $status, not 1"
    [ "$(cat "$work/root/run-log")" = "$(cat "$work/root/log")" ] ||
      fail "root run.sh: said '$(cat "$work/root/run-log")', not what launch.sh says"
    for step in install-deps build; do [ -e "$work/root/$step.ran" ] && fail "root run.sh: $step ran before the refusal"; done
    # Help is no start: root itself gets the program's text from either script, and run.sh
    # installs and builds nothing as root for it.
    for script_name in run.sh launch.sh; do
      "${start_env[@]}" -u TOLVANE_RUN_AS_ROOT TOLVANE_PROGRAM="$work/help-program" \
        bash "$checkout/scripts/$script_name" --help >"$work/root/help-log" 2>&1
      status=$?
      [ "$status" -eq 0 ] || fail "root $script_name --help: ended with $status"
      [ "$(cat "$work/root/help-log")" = "display= bus= args=--help" ] ||
        fail "root $script_name --help: said '$(cat "$work/root/help-log")'"
    done
    for step in install-deps build; do [ -e "$work/root/$step.ran" ] && fail "root run.sh --help: $step ran as root"; done
  else
    echo "SKIPPED: sudo and root cases: they need root (running as $(id -un))"
  fi
fi

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "all passed"

#!/usr/bin/env bash
# scripts/launch.sh with a stand-in program: Ctrl+C (SIGINT to the terminal's process group),
# SIGTERM and SIGHUP reach the program while its display and bus still answer, the program's own
# task ends with it, and everything the script started is gone when it returns; as root it starts
# the program as the user who called sudo, and refuses root itself.
# Usage: launch-script.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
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

# The stand-in: runs a task, says where it runs, and on SIGTERM checks that its display and bus
# still answer before it ends the task and quits.
cat >"$work/program" <<'EOF'
#!/usr/bin/env bash
out=$STANDIN_OUT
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
for _ in $(seq 1 50); do
  desktops=$(xprop -root _NET_NUMBER_OF_DESKTOPS 2>/dev/null | sed -n 's/.* = //p')
  [ -n "$desktops" ] && break
  sleep 0.1
done
echo "$task $(id -un) ${desktops:-none} $*" >"$out/ready.new" && mv "$out/ready.new" "$out/ready"
while :; do sleep 0.1 & wait $!; done
EOF
chmod 755 "$work/program"

wait_for() {  # file, tenths of a second
  local i
  for ((i = 0; i < $2; i++)); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}

# A command started in the background by a script ignores SIGINT, as the script it starts would:
# put it back, as in a terminal's foreground.
interruptible='import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execvp(sys.argv[1], sys.argv[1:])'

# One start: how to start it (env assignments), what to send, and what to expect.
#   $1 name  $2 signal  $3 "group" (Ctrl+C: the whole process group) or "script"  $4... env
run_case() {
  local name=$1 signal=$2 target=$3
  shift 3
  local out="$work/$name"
  mkdir -p "$out"
  chmod 777 "$out"
  env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u SUDO_USER STANDIN_OUT="$out" \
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
  if [ "$target" = group ]; then kill "-$signal" -- "-$script"; else kill "-$signal" "$script"; fi
  local waited=0
  while kill -0 "$script" 2>/dev/null && [ "$waited" -lt 300 ]; do sleep 0.1; waited=$((waited + 1)); done
  if kill -0 "$script" 2>/dev/null; then fail "$name: the script did not end"; kill -KILL -- "-$script"; fi
  wait "$script"
  local status=$?
  [ "$status" -eq 0 ] || fail "$name: the script ended with $status, not the program's 0"
  [ -e "$out/term" ] || fail "$name: the program was not told to quit"
  [ "$(cat "$out/term" 2>/dev/null)" = "display=answers bus=answers" ] ||
    fail "$name: at the program's quit: $(cat "$out/term" 2>/dev/null)"
  [ "$args" = "--settings" ] || fail "$name: the program's arguments were '$args'"
  kill -0 "$task" 2>/dev/null && { fail "$name: the program's task is left running"; kill "$task"; }
  local pid
  for pid in $children; do
    kill -0 "$pid" 2>/dev/null && { fail "$name: $(ps -o comm= -p "$pid") ($pid), started by the script, is left running"; kill "$pid"; }
  done
  echo "$name: $user $desktops $(cat "$out/term" 2>/dev/null)"
  last_user=$user last_desktops=$desktops last_children=$children
}

# The window manager's configuration leaves Ctrl+Alt keys and the screen's edges to the program
# and keeps the rest of the system's (Alt+Tab, the mouse bindings that move windows).
if [ -f /etc/xdg/openbox/rc.xml ]; then
  python3 "$source_dir/scripts/openbox-rc.py" /etc/xdg/openbox/rc.xml "$work/rc.xml" || fail "openbox-rc.py failed"
  grep -qi 'keybind key="C-A-' "$work/rc.xml" && fail "openbox keeps Ctrl+Alt key bindings"
  grep -q '<screenEdgeWarpTime>0</screenEdgeWarpTime>' "$work/rc.xml" || fail "openbox still switches desktops at the edges"
  grep -q 'keybind key="A-Tab"' "$work/rc.xml" || fail "openbox lost its other key bindings"
  grep -q 'action name="Move"' "$work/rc.xml" || fail "openbox lost its mouse bindings"
fi

# CI runs the suite as root: root is asked for explicitly, except where the refusal is the case.
as_root=
[ "$(id -u)" -eq 0 ] && as_root=1
last_user="" last_desktops="" last_children=""

# No display and no bus: the script starts both.
run_case ctrl-c INT group
[ "$last_desktops" = 1 ] || fail "ctrl-c: the virtual desktop has $last_desktops desktops, not one"
[ -z "$as_root" ] || [ "$last_user" = root ] || fail "ctrl-c: ran as $last_user, asked to run as root"
run_case sigterm TERM script

# A display of the caller's: left alone, only the private bus the script started ends.
Xvfb -displayfd 5 -screen 0 640x480x24 -nolisten tcp 5>"$work/display" &
extra_pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
own_display=":$(head -n1 "$work/display")"
run_case display-set TERM script DISPLAY="$own_display"
xdpyinfo -display "$own_display" >/dev/null 2>&1 || fail "display-set: the caller's own display was ended"

# A display and a bus of the caller's: the script starts nothing but the program.
dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$work/bus"
own_bus=$(sed -n 1p "$work/bus")
extra_pids+=("$(sed -n 2p "$work/bus")")
run_case both-set HUP script DISPLAY="$own_display" DBUS_SESSION_BUS_ADDRESS="$own_bus"
[ "$(echo $last_children | wc -w)" = 1 ] || fail "both-set: the script started more than the program: $last_children"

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
  fi
  # Root itself: refused, nothing started, unless asked for.
  mkdir -p "$work/root"
  env -u SUDO_USER -u TOLVANE_RUN_AS_ROOT STANDIN_OUT="$work/root" TOLVANE_PROGRAM="$work/program" \
    bash "$launch" >"$work/root/log" 2>&1
  status=$?
  [ "$status" -eq 1 ] || fail "root: ended with $status, not 1"
  grep -q "TOLVANE_RUN_AS_ROOT=1" "$work/root/log" || fail "root: the refusal does not say how: $(cat "$work/root/log")"
  [ -e "$work/root/ready" ] && fail "root: the program was started"
fi

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "all passed"

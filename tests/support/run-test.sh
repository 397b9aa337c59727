#!/usr/bin/env bash
# Runs one test binary in an environment of its own: a temporary HOME and XDG folders,
# optionally a virtual X display with a window manager (--display), a compositor on it
# (--compositor, implies --display), a private session bus (--dbus) and a private bus standing in
# for the system bus (--system-bus, for mock UPower and logind).
# Nothing of the real user's is touched.
set -u
want_display=0
want_dbus=0
want_compositor=0
want_system_bus=0
while [ $# -gt 0 ]; do
  case "$1" in
    --display) want_display=1; shift ;;
    --dbus) want_dbus=1; shift ;;
    --compositor) want_display=1; want_compositor=1; shift ;;
    --system-bus) want_system_bus=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done

# The window manager of --display: TOLVANE_TEST_WM names it (openbox by default); tests read the
# same variable (tests/support/TestWindowManager.h) for what differs between managers.
export TOLVANE_TEST_WM="${TOLVANE_TEST_WM:-openbox}"
# The display's one screen: TOLVANE_TEST_SCREEN (a test's "screen" marker), 1440x900 by default.

root=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-test.XXXXXX")
chmod 700 "$root"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$root"
}
trap cleanup EXIT

export HOME="$root/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_STATE_HOME="$HOME/.local/state"
export XDG_RUNTIME_DIR="$root/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export TOLVANE_TEST_ROOT="$root"
# One locale for every test, whatever the caller's (a POSIX one, a Polish one): UTF-8, as the
# Polish texts need and the tools matching them (xdotool's title search) do, with C's rules
# otherwise. A test that wants a language sets it itself.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE LC_CTYPE LC_MESSAGES LC_COLLATE LC_NUMERIC LC_TIME LC_MONETARY
unset DBUS_SESSION_BUS_ADDRESS TOLVANE_TEST_WM_BUS
unset WAYLAND_DISPLAY

# Every wait below is one for a quiet machine, stretched as the tests' own (scaledWaitMs in
# tests/support/TestEnv.cpp): by the test's limit over the default 300 s or the load per core,
# whichever is more.
stretch=$(awk -v limit="${TOLVANE_TEST_TIMEOUT:-300}" -v cores="$(nproc 2>/dev/null || echo 1)" '
  { s = limit / 300; l = $1 / cores; if (l > s) s = l; if (s < 1) s = 1; print int(s + 0.999) }' /proc/loadavg)

# Starts a bus daemon listening on the socket $1 and waits for the socket; $2 names it in a failure.
start_bus() {
  dbus-daemon --session --address="unix:path=$1" --nofork --nopidfile >"$1.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 $((50 * stretch))); do
    [ -S "$1" ] && return 0
    sleep 0.1
  done
  echo "$2 did not start"
  cat "$1.log"
  return 1
}

# Starts $TOLVANE_TEST_WM on $DISPLAY with its settings in the test root. Managers that keep their
# settings in GSettings or xfconf get a session bus of their own, so the test's own bus (--dbus)
# stays empty of them.
start_window_manager() {
  local wm_env=()
  case "$TOLVANE_TEST_WM" in
    mutter|xfwm4|metacity|kwin_x11)
      local wm_bus="$root/wm-bus"
      start_bus "$wm_bus" "the window manager's session bus" || return 1
      # GSettings in memory: no dconf service to start, defaults every run. mutter's in dconf
      # instead (in the test's HOME, so defaults every run too): a test changes them while it runs,
      # as a user does, and dconf's writer announces each change on that bus (TOLVANE_TEST_WM_BUS).
      local backend=memory
      if [ "$TOLVANE_TEST_WM" = mutter ]; then
        backend=dconf
        export TOLVANE_TEST_WM_BUS="unix:path=$wm_bus"
      fi
      wm_env=(env DBUS_SESSION_BUS_ADDRESS="unix:path=$wm_bus" GSETTINGS_BACKEND=$backend NO_AT_BRIDGE=1)
      ;;
  esac
  case "$TOLVANE_TEST_WM" in
    openbox) openbox --sm-disable >"$root/wm.log" 2>&1 & ;;
    xfwm4) "${wm_env[@]}" xfwm4 --compositor=off >"$root/wm.log" 2>&1 & ;;
    mutter) "${wm_env[@]}" mutter --x11 --sm-disable >"$root/wm.log" 2>&1 & ;;
    metacity) "${wm_env[@]}" metacity --sm-disable --no-composite >"$root/wm.log" 2>&1 & ;;
    icewm)
      # The taskbar stays: it takes part of the screen's work area, as on a user's desktop.
      mkdir -p "$HOME/.icewm"
      icewm >"$root/wm.log" 2>&1 & ;;
    fluxbox) fluxbox >"$root/wm.log" 2>&1 & ;;
    # Its settings (kwinrc) in the test's HOME, defaults every run. Without its compositor: on
    # Xvfb it composites through llvmpipe, and on a loaded machine a first frame slower than its
    # 15 s OpenGL guard makes it abort mid-test (as a Plasma session then restarts it, uncomposited).
    kwin_x11) "${wm_env[@]}" KWIN_COMPOSE=N QT_QPA_PLATFORM=xcb kwin_x11 >"$root/wm.log" 2>&1 & ;;
    i3)
      # A config of its own keeps the first-start wizard away; no bar.
      cat >"$root/i3.config" <<'I3'
# i3 config file (v4)
font pango:monospace 8
focus_on_window_activation focus
I3
      i3 -c "$root/i3.config" >"$root/wm.log" 2>&1 & ;;
    *) echo "unknown TOLVANE_TEST_WM: $TOLVANE_TEST_WM (openbox, xfwm4, mutter, metacity, icewm, fluxbox, i3, kwin_x11)"; return 1 ;;
  esac
  pids+=($!)
  # For a test that holds the manager up (SIGSTOP); not every manager names its pid on the display.
  export TOLVANE_TEST_WM_PID=$!
}

if [ "$want_display" = 1 ]; then
  fifo="$root/displayfd"
  mkfifo "$fifo"
  # A display number of its own, away from the low numbers every parallel run of the machine
  # races for (a server started there by a neighbour that fails or goes can take the socket
  # this test uses with it); a number already in use makes Xvfb exit, and another is tried.
  num=""
  for _ in 1 2 3 4 5 6 7 8; do
    candidate=$(( (RANDOM * 32768 + RANDOM) % 40000 + 1000 ))
    Xvfb ":$candidate" -displayfd 5 -screen 0 "${TOLVANE_TEST_SCREEN:-1440x900}x24" -nolisten tcp -noreset 5>"$fifo" 2>"$root/xvfb.log" &
    xvfb=$!
    if read -r -t $((20 * stretch)) num < "$fifo" && [ -n "$num" ]; then
      pids+=($xvfb)
      break
    fi
    num=""
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  done
  [ -n "$num" ] || { echo "Xvfb did not start"; cat "$root/xvfb.log"; exit 1; }
  export DISPLAY=":$num"
  unset QT_QPA_PLATFORM
  start_window_manager || exit 1
  for _ in $(seq 1 $((100 * stretch))); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  # That mark is set early in the window manager's start: a window mapped before it manages new
  # ones loses the keyboard focus to the rest of its start. A probe window it activates shows it
  # is running; one mapped too early is taken as already there and left unfocused (xfwm4), so a
  # probe not activated in time makes way for a new one, each given longer under a loaded machine.
  probed=0
  for attempt in 1 2 3 4 5 6 7; do
    xmessage -name tolvane-wm-probe -timeout $((120 * stretch)) probe >/dev/null 2>&1 &
    probe=$!
    for _ in $(seq 1 $((attempt * 20 * stretch))); do
      active=$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | grep -oE '0x[0-9a-f]+' | head -n 1)
      if [ -n "$active" ] && [ "$active" != "0x0" ] &&
         xprop -id "$active" WM_CLASS 2>/dev/null | grep -q '"tolvane-wm-probe"'; then
        probed=1
        break
      fi
      sleep 0.1
    done
    kill "$probe" 2>/dev/null
    wait "$probe" 2>/dev/null
    [ "$probed" = 1 ] && break
  done
  [ "$probed" = 1 ] || { echo "$TOLVANE_TEST_WM did not activate a probe window in about a minute"; cat "$root/wm.log"; exit 1; }
  if [ "$want_compositor" = 1 ]; then
    # Takes the _NET_WM_CM_S0 selection once running; a test that needs it waits for that itself.
    xcompmgr >"$root/compositor.log" 2>&1 &
    pids+=($!)
  fi
else
  unset DISPLAY
  export QT_QPA_PLATFORM=offscreen
fi

# Without --system-bus no test reaches the machine's own system bus (logind, UPower).
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$root/no-system-bus"
if [ "$want_system_bus" = 1 ]; then
  system_socket="$root/system-bus"
  start_bus "$system_socket" "the private system bus" || exit 1
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$system_socket"
fi

if [ "$want_dbus" = 1 ]; then
  dbus-run-session -- "$@"
  exit $?
fi
"$@"
exit $?

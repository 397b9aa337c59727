#!/usr/bin/env bash
# Zone moves of the running program under several window managers, in one run:
# - a refused move (Ctrl+Alt+U, the top-left quarter, on a fixed-size GTK window) followed at once
#   by Ctrl+Alt+K (the bottom-right quarter) on an ordinary GTK window: the time from the first
#   press until the second window fills its quarter, per manager (a refusal decided by a fixed
#   wait holds the second move that long); Ctrl+Alt+←/→ are the managers' own desktop keys;
# - a GTK header-bar window moved with Ctrl+Alt+U: its visible edges (the X window less
#   _GTK_FRAME_EXTENTS) against the quarter's, per manager.
# Prints figures and where each visible edge landed; sets no pass or fail.
#   bench/zone-moves.sh PATH/TO/tolvane [manager ...]   (default: openbox xfwm4 mutter; also
#   metacity, icewm, fluxbox, i3, kwin_x11)
# Needs Xvfb, dbus-daemon, xdotool, xprop, xwininfo, python3-gi with GTK 3 and the managers.
set -uo pipefail
program=$(realpath "${1:?usage: zone-moves.sh PATH/TO/tolvane [manager ...]}")
shift
managers=("$@")
[ ${#managers[@]} -gt 0 ] || managers=(openbox xfwm4 mutter)
source "$(dirname "$0")/rig.sh"
gtk_window=$RIG_DIR/../tests/fixtures/windows/gtk-window.py

now_ms() { date +%s%3N; }

# start_manager NAME: the manager on $DISPLAY, settings in memory, until it names itself.
start_manager() {
    case "$1" in
        openbox) openbox --sm-disable >/dev/null 2>&1 & ;;
        xfwm4) GSETTINGS_BACKEND=memory xfwm4 --compositor=off >/dev/null 2>&1 & ;;
        mutter) GSETTINGS_BACKEND=memory mutter --x11 --sm-disable >/dev/null 2>&1 & ;;
        metacity) GSETTINGS_BACKEND=memory metacity --sm-disable --no-composite >/dev/null 2>&1 & ;;
        kwin_x11) QT_QPA_PLATFORM=xcb kwin_x11 >/dev/null 2>&1 & ;;
        *) "$1" >/dev/null 2>&1 & ;;
    esac
    RIG_PIDS+=($!)
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    sleep 1
}

# gtk KIND TITLE: a GTK window of the fixture; prints its X window id.
gtk() {
    local out=$RIG_HOME/gtk.$RANDOM
    $RIG_PY "$gtk_window" "$1" "$2" >"$out" 2>/dev/null &
    RIG_PIDS+=($!)
    for _ in $(seq 100); do [ -s "$out" ] && break; sleep 0.1; done
    sleep 0.5
    head -1 "$out"
}

cardinals() { xprop "$@" 2>/dev/null | sed -n 's/.*= //p' | tr -d ' '; }

# visible ID: the window's visible rectangle "x y w h" as the X tools see it.
visible() {
    local info x y w h frame shadow
    info=$(xwininfo -id "$1")
    x=$(echo "$info" | awk '/Absolute upper-left X/ {print $4}')
    y=$(echo "$info" | awk '/Absolute upper-left Y/ {print $4}')
    w=$(echo "$info" | awk '/Width:/ {print $2}')
    h=$(echo "$info" | awk '/Height:/ {print $2}')
    frame=$(cardinals -id "$1" _NET_FRAME_EXTENTS)
    shadow=$(cardinals -id "$1" _GTK_FRAME_EXTENTS)
    if [ -n "$frame" ] && [ "$frame" != "0,0,0,0" ]; then
        IFS=, read -r l r t b <<<"$frame"
        echo $((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))
    elif [ -n "$shadow" ]; then
        IFS=, read -r l r t b <<<"$shadow"
        echo $((x + l)) $((y + t)) $((w - l - r)) $((h - t - b))
    else
        echo "$x" "$y" "$w" "$h"
    fi
}

for manager in "${managers[@]}"; do
    (
        rig_home
        fdfile=$RIG_HOME/display
        Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
        RIG_PIDS+=($!)
        for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
        export DISPLAY=:$(head -1 "$fdfile")
        bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nosyslog)
        export DBUS_SESSION_BUS_ADDRESS=$(echo "$bus" | sed -n 1p)
        RIG_PIDS+=($(echo "$bus" | sed -n 2p))
        start_manager "$manager"
        rig_settings_all_on
        rig_program "$program"
        sleep 6
        rig_alive || { echo "$manager: the program ended"; tail -5 "$RIG_HOME/program.log"; exit 1; }
        IFS=, read -r ax ay aw ah _ <<<"$(cardinals -root _NET_WORKAREA)"
        # kwin sets none until a while after it starts; no panel here, so the whole screen.
        [ -n "${ah:-}" ] || read -r ax ay aw ah <<<"0 0 $(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')"
        half=$((aw / 2))
        middle=$(((ah + 1) / 2))

        fixed=$(gtk fixed "Fixed dialog")
        plain=$(gtk plain "Plain editor")
        xdotool windowactivate --sync "$fixed" 2>/dev/null
        sleep 0.5
        start=$(now_ms)
        xdotool key ctrl+alt+u
        xdotool windowactivate "$plain" 2>/dev/null
        xdotool key ctrl+alt+k
        reached=""
        for _ in $(seq 300); do
            read -r x y w h <<<"$(visible "$plain")"
            if [ $((x - ax - half)) -ge -2 ] && [ $((x - ax - half)) -le 2 ] && [ $((x + w - ax - aw)) -ge -2 ] &&
                [ $((x + w - ax - aw)) -le 2 ] && [ $((y - ay - middle)) -ge -2 ] && [ $((y - ay - middle)) -le 2 ]; then
                reached=$(($(now_ms) - start))
                break
            fi
            sleep 0.01
        done
        echo "$manager: refused move then the next one: ${reached:-not reached} ms"

        files=$(gtk headerbar "Files")
        xdotool windowactivate --sync "$files" 2>/dev/null
        sleep 0.5
        xdotool key ctrl+alt+u
        sleep 1
        read -r x y w h <<<"$(visible "$files")"
        shadow=$(cardinals -id "$files" _GTK_FRAME_EXTENTS)
        echo "$manager: header-bar window's visible edges off the top-left quarter's: left $((x - ax)), top $((y - ay)), right $((x + w - ax - half)), bottom $((y + h - ay - middle)) (shadow ${shadow:-none})"
    )
done

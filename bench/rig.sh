# Shared pieces of the whole-program benches (sourced, not run): a throw-away user with every
# feature on, a virtual display and session bus, load helpers, and clean-up of all it started.
# Needs Xvfb, dbus-daemon, python3; openbox and trayer are used when present.

RIG_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
RIG_PY=/usr/bin/python3
RIG_PIDS=()

rig_cleanup() {
    local pid
    for ((i = ${#RIG_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${RIG_PIDS[i]}
        kill "$pid" 2>/dev/null
    done
    for _ in $(seq 50); do
        local left=0
        for pid in "${RIG_PIDS[@]}"; do rig_running "$pid" && left=1; done
        ((left)) || break
        sleep 0.1
    done
    for pid in "${RIG_PIDS[@]}"; do kill -9 "$pid" 2>/dev/null; done
    wait 2>/dev/null
    [ -n "${RIG_HOME:-}" ] && rm -rf "$RIG_HOME"
}

# A throw-away HOME and XDG folders; RIG_HOME names it.
rig_home() {
    RIG_HOME=$(mktemp -d /tmp/tolvane-bench.XXXXXX)
    export HOME=$RIG_HOME/home XDG_CONFIG_HOME=$RIG_HOME/config XDG_DATA_HOME=$RIG_HOME/data \
        XDG_CACHE_HOME=$RIG_HOME/cache XDG_STATE_HOME=$RIG_HOME/state XDG_RUNTIME_DIR=$RIG_HOME/run
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
    mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
    trap rig_cleanup EXIT
    trap 'exit 130' INT TERM
}

# A virtual display with a window manager and a tray, and a session bus of their own.
rig_desktop() {
    local fdfile=$RIG_HOME/display
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
    RIG_PIDS+=($!)
    for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
    export DISPLAY=:$(head -1 "$fdfile")
    local bus
    bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nosyslog)
    export DBUS_SESSION_BUS_ADDRESS=$(echo "$bus" | sed -n 1p)
    RIG_PIDS+=($(echo "$bus" | sed -n 2p))
    if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & RIG_PIDS+=($!); fi
    sleep 0.5
    if command -v trayer >/dev/null; then trayer --edge top --align right >/dev/null 2>&1 & RIG_PIDS+=($!); fi
    echo "display $DISPLAY, session bus $DBUS_SESSION_BUS_ADDRESS"
}

# rig_projects COUNT: COUNT project folders under ~/dev and projects.json naming them, each with the
# loopback port it will listen on (RIG_PORT + i). Sets RIG_FOLDERS.
rig_projects() {
    local count=$1 list="" i folder
    RIG_FOLDERS=()
    mkdir -p "$XDG_DATA_HOME/Tolvane" && chmod 0700 "$XDG_DATA_HOME/Tolvane"
    for ((i = 0; i < count; i++)); do
        folder=$HOME/dev/site-$i
        mkdir -p "$folder"
        printf '{"name":"site-%d","scripts":{"dev":"python3 -m http.server"}}\n' "$i" >"$folder/package.json"
        RIG_FOLDERS+=("$folder")
        list+=$(printf '%s{"id":"%s","name":"site-%d","path":"%s","port":%d,"detectedCommand":"npm run dev",'\
'"envVars":{},"autoKillOnSleep":false,"isFavorite":false,"category":"Web","isRunning":false}' \
            "${list:+,}" "$($RIG_PY -c 'import uuid; print(str(uuid.uuid4()).upper())')" "$i" "$folder" $((RIG_PORT + i)))
    done
    echo "[$list]" >"$XDG_DATA_HOME/Tolvane/projects.json"
    chmod 0600 "$XDG_DATA_HOME/Tolvane/projects.json"
}

# Settings of a developer past the setup wizard with every feature switched on.
rig_settings_all_on() {
    local settings agents awake
    b64() { $RIG_PY -c 'import base64,sys; print(base64.b64encode(sys.stdin.buffer.read()).decode())'; }
    settings=$(echo '{"profile":"developer","hasCompletedOnboarding":true,"autoKillOnSleep":true,
        "autoKillOnBattery":true,"autoKillOnBatteryLevel":true,"notifyOnKill":true,"notifyOnLongUptime":true,
        "notifyOnHighEnergyUsage":true,"notifyOnLowDiskSpace":true,"notifyOnThermalPressure":true,
        "enableClipboardHistory":true,"showSystemStats":true,"collectSystemMetrics":true,
        "miniMenu":{"systemMonitoring":true,"windowManagement":true,"clipboardHistory":true,"keyboardCleaning":true,
        "quitProtection":true,"keepAwake":true,"screenDimming":true,"localhost":true,"sshServers":true}}' | b64)
    agents=$(echo '{"enabled":true}' | b64)
    awake=$(echo '{"whileServersRun":true,"whileAgentsWork":true,"whileOnPower":true}' | b64)
    mkdir -p "$XDG_CONFIG_HOME/Tolvane" && chmod 0700 "$XDG_CONFIG_HOME/Tolvane"
    cat >"$XDG_CONFIG_HOME/Tolvane/defaults.json" <<EOF
{"TolvaneSettings":"$settings","AIAgents.configuration":"$agents","KeepAwake.configuration":"$awake",
 "Tolvane.appLanguage":"en","WindowManager.enabled":true,"WindowSwitcher.enabled":true,
 "QuitProtection.enabled":true,"DiskCleanup.trashMonitorEnabled":true}
EOF
    chmod 0600 "$XDG_CONFIG_HOME/Tolvane/defaults.json"
}

# rig_session PROJECTS: all of the above, the usual start of a bench.
rig_session() {
    rig_home
    rig_desktop
    rig_projects "$1"
    rig_settings_all_on
}

# rig_load FORM ARGS...: starts load.py in the background and waits for its "ready".
rig_load() {
    local out=$RIG_HOME/load.$RANDOM
    $RIG_PY "$RIG_DIR/load.py" "$@" >"$out" &
    local pid=$!
    RIG_PIDS+=($pid)
    for _ in $(seq 600); do
        grep -q ready "$out" 2>/dev/null && { RIG_LAST=$pid; return 0; }
        kill -0 "$pid" 2>/dev/null || { echo "load.py $1 failed" >&2; return 1; }
        sleep 0.1
    done
    echo "load.py $1 did not get ready" >&2
    return 1
}

# rig_program PATH [shell limit lines]: starts the program; RIG_PROGRAM is its pid.
rig_program() {
    local program=$1 limits=${2:-}
    (eval "$limits"; exec "$program") >"$RIG_HOME/program.log" 2>&1 &
    RIG_PROGRAM=$!
    RIG_PIDS+=($RIG_PROGRAM)
}

rig_running() { kill -0 "$1" 2>/dev/null && ! grep -q '^State:.*Z' "/proc/$1/status" 2>/dev/null; }
rig_alive() { rig_running "$RIG_PROGRAM"; }

# rig_traced: waits until a tracer (strace) is attached to the program, or says it could not.
rig_traced() {
    for _ in $(seq 50); do
        [ "$(awk '/^TracerPid:/ {print $2}' "/proc/$RIG_PROGRAM/status" 2>/dev/null)" != 0 ] && return 0
        sleep 0.1
    done
    echo "strace could not attach to the program (ptrace not allowed?)" >&2
    return 1
}

# CPU time of the program (all threads, in clock ticks).
rig_ticks() { awk '{print $14 + $15}' "/proc/$RIG_PROGRAM/stat"; }

# Screenshot of the whole display as PNG.
rig_screenshot() { xwd -root -silent | convert xwd:- "$1"; }

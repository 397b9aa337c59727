#!/usr/bin/env bash
# The program's first start with a large ~/.ssh/config and no server list yet: the time from the
# start of the process until servers.json holds every host, for 200 and for 20,000 hosts (a
# developer's config of about 190 bytes a host, bench/ssh-config.py, as in bench/SSHConfigImportBench),
# and their ratio (goal: at most 2).
#   bench/ssh-first-start.sh PATH/TO/tolvane [runs]
# Builds nothing; needs Xvfb, dbus-daemon and python3.
set -uo pipefail
program=$(realpath "${1:?usage: ssh-first-start.sh PATH/TO/tolvane [runs]}")
runs=${2:-3}
source "$(dirname "$0")/rig.sh"

# first_start HOSTS: milliseconds until servers.json lists HOSTS servers (or "none" after 60 s), and
# the program's CPU time (all its threads) until then, which a loaded machine changes less.
first_start() (
    local hosts=$1
    rig_home >/dev/null
    rig_desktop >/dev/null
    rig_settings_all_on
    mkdir -m 0700 -p "$HOME/.ssh"
    $RIG_PY "$RIG_DIR/ssh-config.py" "$hosts" >"$HOME/.ssh/config"
    chmod 0600 "$HOME/.ssh/config"
    local store=$XDG_DATA_HOME/Tolvane/servers.json
    local start
    # The config just written goes to the disk first, not while the program saves its list.
    sync
    start=$(date +%s%N)
    rig_program "$program"
    $RIG_PY - "$store" "$hosts" "$start" "$RIG_PROGRAM" <<'PY'
import json, os, sys, time
store, hosts, start, pid = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
tick = os.sysconf("SC_CLK_TCK")
def cpu_ms():
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return round((int(fields[11]) + int(fields[12])) * 1000 / tick)
seen = None
while time.time_ns() - start < 60e9:
    try:
        # The file is renamed into place whole: when a new one is first seen counts, not the time
        # this script takes to read a large one.
        st = os.stat(store)
        seenAt = time.time_ns()
        cpu = cpu_ms()
        if (st.st_ino, st.st_mtime_ns, st.st_size) != seen:
            seen = (st.st_ino, st.st_mtime_ns, st.st_size)
            with open(store, "rb") as f:
                if len(json.load(f)) >= hosts:
                    print(f"{round((seenAt - start) / 1e6)} {cpu}")
                    sys.exit(0)
    except (OSError, ValueError):
        pass
    time.sleep(0.002)
print("none none")
PY
)

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %s\n' "hosts" "ms until servers.json holds every host (each run), and the program's CPU ms until then"
# Side by side: each run starts 200 hosts and then 20,000, so a change of the machine's load
# weighs on both sizes alike.
declare -A times cpus best median
for ((r = 0; r < runs; r++)); do
    for hosts in 200 20000; do
        read -r ms cpu < <(first_start "$hosts")
        times[$hosts]+="$ms "
        cpus[$hosts]+="$cpu "
    done
done
for hosts in 200 20000; do
    printf '%-8s %s (CPU %s)\n' "$hosts" "${times[$hosts]}" "${cpus[$hosts]% }"
    best[$hosts]=$(printf '%s\n' ${times[$hosts]} | grep -v none | sort -n | head -1)
    median[$hosts]=$(printf '%s\n' ${times[$hosts]} | grep -v none | sort -n | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)]}')
done
if [ -n "${best[200]}" ] && [ -n "${best[20000]}" ]; then
    echo "best 20,000 / best 200: $(awk -v a="${best[20000]}" -v b="${best[200]}" 'BEGIN {printf "%.2f", a / b}') (goal: at most 2)"
    echo "median 20,000 / median 200: $(awk -v a="${median[20000]}" -v b="${median[200]}" 'BEGIN {printf "%.2f", a / b}')"
fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"

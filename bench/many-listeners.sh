#!/usr/bin/env bash
# The program among many listening processes with a small descriptor limit: 600 processes, one
# loopback socket each, and the program started under `ulimit -Sn 512`. Prints whether it is alive
# after the run, the most descriptors it held (sampled every 0.5 s), and keeps a screenshot of its
# local servers page, which lists the listeners.
#   bench/many-listeners.sh PATH/TO/tolvane [seconds] [screenshot.png]
# Builds nothing; needs Xvfb, dbus-daemon, python3, gdbus, xwd and ImageMagick's convert.
set -uo pipefail
program=$(realpath "${1:?usage: many-listeners.sh PATH/TO/tolvane [seconds] [screenshot.png]}")
seconds=${2:-25}
shot=$(realpath -m "${3:-many-listeners.png}")
source "$(dirname "$0")/rig.sh"

RIG_PORT=${RIG_PORT:-44000}
count=600

rig_session 1
rig_load listen $count $((RIG_PORT + 1)) || exit 1  # the project keeps RIG_PORT
echo "listening: $(ss -Htln "sport > :$RIG_PORT and sport <= :$((RIG_PORT + count))" | wc -l) loopback sockets of ours"

rig_program "$program" "ulimit -Sn 512"
echo "program pid $RIG_PROGRAM, descriptor limit $(awk '/open files/ {print $4}' /proc/$RIG_PROGRAM/limits)"
highest=0
end=$((SECONDS + seconds))
while ((SECONDS < end)); do
    rig_alive || break
    n=$(ls "/proc/$RIG_PROGRAM/fd" 2>/dev/null | wc -l)
    ((n > highest)) && highest=$n
    sleep 0.5
done
if rig_alive; then alive=yes; else alive=no; fi

# The local servers page, opened the way the program's own menu does it.
gdbus emit --session --object-path /org/tolvane/Tolvane --signal org.tolvane.Tolvane.Notification \
    tolvane.openPreferences "{'tab': <'Developer'>}" >/dev/null
sleep 3
rig_screenshot "$shot"

echo
printf '%-40s %8s   %s\n' "figure" "measured" "goal"
printf '%-40s %8s   %s\n' "alive after ${seconds} s" "$alive" "yes"
printf '%-40s %8s   %s\n' "most descriptors open (0.5 s samples)" "$highest" "at most 400"
echo "screenshot of the local servers page: $shot"
[ "$alive" = yes ] || { echo "the program's last words:"; tail -20 "$RIG_HOME/program.log"; }

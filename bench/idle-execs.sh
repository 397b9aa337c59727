#!/usr/bin/env bash
# Whether the idle program starts other programs: 21 development servers listening in project
# folders, one more that comes and goes every 15 s, and nobody touching the program. Counts every
# execve/execveat of the program and its children (strace -f) over the window; idle, it should be 0.
# After the window the 22nd server comes up once more and a screenshot of the local servers page
# (opened only then) shows whether it was seen.
#   bench/idle-execs.sh PATH/TO/tolvane [window-seconds] [settle-seconds] [screenshot.png]
# Builds nothing; needs Xvfb, dbus-daemon, python3 and strace (run as root, or with ptrace allowed).
set -uo pipefail
program=$(realpath "${1:?usage: idle-execs.sh PATH/TO/tolvane [window] [settle]}")
window=${2:-190}
settle=${3:-20}
shot=$(realpath -m "${4:-idle-execs.png}")
source "$(dirname "$0")/rig.sh"

RIG_PORT=${RIG_PORT:-45100}
steady=21

rig_session $((steady + 1))
rig_load listen $steady "$RIG_PORT" "${RIG_FOLDERS[@]:0:$steady}" || exit 1

rig_program "$program"
echo "program pid $RIG_PROGRAM; settling ${settle} s"
sleep "$settle"
rig_alive || { echo "the program ended:"; tail -20 "$RIG_HOME/program.log"; exit 1; }

trace=$RIG_HOME/execs.txt
# Opens and link reads are traced too, to see that each new server is read from /proc.
strace -f -qq -e trace=execve,execveat,openat,readlink -o "$trace" -p "$RIG_PROGRAM" 2>/dev/null &
tracer=$!
RIG_PIDS+=($tracer)
rig_traced || exit 1

# The 22nd server: up 15 s, down 15 s, in its project's folder.
cycles=0
comers=()
end=$((SECONDS + window))
while ((SECONDS < end)); do
    rig_load listen 1 $((RIG_PORT + steady)) "${RIG_FOLDERS[$steady]}" || exit 1
    comer=$RIG_LAST
    comers+=($(pgrep -P "$comer"))
    ((cycles++))
    sleep $(( end - SECONDS < 15 ? (end > SECONDS ? end - SECONDS : 0) : 15 ))
    kill "$comer"
    sleep $(( end - SECONDS < 15 ? (end > SECONDS ? end - SECONDS : 0) : 15 ))
done
kill -INT $tracer
wait $tracer 2>/dev/null
rig_alive && alive=yes || alive=no

rig_load listen 1 $((RIG_PORT + steady)) "${RIG_FOLDERS[$steady]}" || exit 1
sleep 5
gdbus emit --session --object-path /org/tolvane/Tolvane --signal org.tolvane.Tolvane.Notification \
    tolvane.openPreferences "{'tab': <'Developer'>}" >/dev/null
sleep 3
rig_screenshot "$shot"

execs=$(grep -cE 'execve(at)?\(' "$trace")
seen=0
for pid in "${comers[@]}"; do grep -q "\"/proc/$pid/" "$trace" && ((seen++)); done
echo
printf '%-44s %8s   %s\n' "figure" "measured" "goal"
printf '%-44s %8s   %s\n' "execve/execveat in ${window} s (with children)" "$execs" "0"
printf '%-44s %8s\n' "appearances of the coming-and-going server" "$cycles"
printf '%-44s %8s\n' "of those, read by the program from /proc" "$seen"
printf '%-44s %8s\n' "program alive at the end" "$alive"
echo "screenshot of the local servers page: $shot"
((execs == 0)) || { echo "started:"; grep -E 'execve(at)?\(' "$trace" | head -20; }

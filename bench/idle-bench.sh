#!/usr/bin/env bash
# What the program costs while nobody uses it, with every feature on, on a loaded desktop:
# 20 loopback listeners in project folders, 500 processes, 40,000 open files.
# Prints the share of a core and the system calls a second; sets no pass or fail.
#   bench/idle-bench.sh PATH/TO/tolvane [settle-seconds] [window-seconds]
# Builds nothing; needs Xvfb, dbus-daemon, python3 and strace (run as root, or with ptrace allowed).
set -uo pipefail
program=$(realpath "${1:?usage: idle-bench.sh PATH/TO/tolvane [settle] [window]}")
settle=${2:-30}
window=${3:-60}
source "$(dirname "$0")/rig.sh"

RIG_PORT=${RIG_PORT:-43100}
listeners=20
processes=500
files=40000

rig_session $listeners
before=$(ls /proc | grep -c '^[0-9]')
rig_load listen $listeners "$RIG_PORT" "${RIG_FOLDERS[@]}" || exit 1
rig_load hold "$RIG_HOME/held" $files || exit 1
# Listeners, holders and their parents are ours already; sleepers (and their parent) make up the rest.
ours=$(pgrep -c -f "$RIG_DIR/load.py")
rig_load sleep $((processes - ours - 1)) || exit 1
echo "load: $listeners listeners, $(pgrep -c -f "$RIG_DIR/load.py") processes of ours ($(ls /proc | grep -c '^[0-9]') on the machine, $before before), $files files held open"

rig_program "$program"
echo "program pid $RIG_PROGRAM; settling ${settle} s"
sleep "$settle"
rig_alive || { echo "the program ended:"; tail -20 "$RIG_HOME/program.log"; exit 1; }

hz=$(getconf CLK_TCK)
echo "machine before the window: $(uptime)"
t0=$(rig_ticks)
s0=$(date +%s.%N)
sleep "$window"
t1=$(rig_ticks)
s1=$(date +%s.%N)
cpu=$(awk -v t=$((t1 - t0)) -v hz="$hz" -v a="$s0" -v b="$s1" 'BEGIN { printf "%.3f", 100 * t / hz / (b - a) }')

# System calls in a second window of the same length, under strace (which slows the program, so
# its CPU figure comes from the window above).
summary=$RIG_HOME/strace.txt
strace -f -c -o "$summary" -p "$RIG_PROGRAM" 2>/dev/null &
tracer=$!
RIG_PIDS+=($tracer)
rig_traced || exit 1
sleep "$window"
kill -INT $tracer
wait $tracer 2>/dev/null
calls=$(awk '$NF == "total" { print $4 }' "$summary")
rate=$(awk -v c="${calls:-0}" -v w="$window" 'BEGIN { printf "%.1f", c / w }')
threads=$(ls "/proc/$RIG_PROGRAM/task" | wc -l)
fds=$(ls "/proc/$RIG_PROGRAM/fd" | wc -l)

echo "machine after: $(uptime)"
echo
printf '%-34s %12s   %s\n' "figure" "measured" "goal"
printf '%-34s %11s%%   %s\n' "CPU, share of one core (${window} s)" "$cpu" "under 0.15 %"
printf '%-34s %12s\n' "CPU time in the window (1/${hz} s)" "$((t1 - t0))"
printf '%-34s %12s   %s\n' "system calls a second (${window} s)" "$rate" "under 60"
printf '%-34s %12s\n' "system calls in the window" "${calls:-0}" "threads" "$threads" "open descriptors" "$fds"
echo
echo "busiest system calls:"
sed -n '/^% time/,$p' "$summary" | sort -k4 -n -r | head -8

#!/usr/bin/env bash
# Started by scripts/launch.sh in a session of its own, reading a pipe only the script writes to.
# The script says "done" before it ends what it started itself; the pipe closing without it means
# the script was killed outright (SIGKILL), its traps never ran: then this ends what the script
# recorded in the run's folder as it should have: the program first (its project tasks stop while
# the display and bus still answer), then the helpers, the display last.
# Usage: launch-keeper.sh RUN_FOLDER (the script's pipe on standard input)
set -uo pipefail
run=$1
trap '' INT HUP TERM
line=""
read -r line || true
[ "$line" = done ] && exit 0

source "$(dirname "$0")/launch-common.sh"

# Still running, by the start time the script recorded beside its pid: a pid taken over since is
# left alone, and one that ended but was not reaped yet counts as gone.
same_process() {
  local facts
  facts=$(process_facts "$1") || return 1
  [ "${facts#* }" = "$2" ] && [ "${facts%% *}" != Z ]
}
stop() {  # pid start-time seconds
  local i
  same_process "$1" "$2" || return 0
  kill -TERM "$1" 2>/dev/null
  for ((i = 0; i < $3 * 10; i++)); do same_process "$1" "$2" || return 0; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null
}

mapfile -t recorded < <(tac "$run/started" 2>/dev/null)
# The program first and alone: it stops its project tasks (3 s at most) before it quits.
for entry in "${recorded[@]}"; do
  read -r name pid start <<<"$entry"
  [ "$name" = program ] && stop "$pid" "$start" 20
done
for entry in "${recorded[@]}"; do
  read -r name pid start <<<"$entry"
  [ "$name" = program ] || stop "$pid" "$start" 5
done
rm -rf "$run"

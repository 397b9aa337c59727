# Sourced by scripts/run.sh, scripts/launch.sh and scripts/launch-keeper.sh.

# Root is refused alike by run.sh (before it builds) and launch.sh: through sudo the program runs as
# the user who called it; root itself only with TOLVANE_RUN_AS_ROOT=1.
is_plain_root() {
  [ "$(id -u)" -eq 0 ] && [ "${TOLVANE_RUN_AS_ROOT:-}" != 1 ] && { [ -z "${SUDO_USER:-}" ] || [ "$SUDO_USER" = root ]; }
}

wants_help() {  # arguments...
  local argument
  for argument in "$@"; do
    case $argument in -h | --help) return 0 ;; esac
  done
  return 1
}

refuse_plain_root() {
  if is_plain_root; then
    echo "Tolvane is not started as root: its files would go to root's home and it could stop every" >&2
    echo "user's servers. Start it as your own user, or set TOLVANE_RUN_AS_ROOT=1 to do it anyway." >&2
    exit 1
  fi
}

# A process's state letter and start time (clock ticks after boot): "S 123456"; nothing when gone.
# The start time tells a process from a later one given the same pid.
process_facts() {
  local stat
  [ -n "$1" ] && stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  local -a fields
  read -ra fields <<<"${stat##*) }"
  echo "${fields[0]} ${fields[19]}"
}

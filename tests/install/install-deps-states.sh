#!/usr/bin/env bash
# scripts/install-deps.sh against dpkg's package states, with dpkg-query, apt-get, sudo and id as
# stand-ins: a package dpkg has installed counts as installed also while its triggers wait (as
# while unattended upgrades run), one left unpacked, half-configured or removed is installed again,
# and apt-get is told to wait for another package manager's lock.
# Usage: install-deps-states.sh SOURCE_DIR
set -uo pipefail
script="$1/scripts/install-deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir "$work/bin"
# dpkg-query -W -f=FORMAT PACKAGE...: each package's state from $STATES ("package state" lines),
# "installed" when it is not listed there, nothing for "unknown".
cat >"$work/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
shift 2
for p in "$@"; do
  state=$(awk -v p="$p" '$1 == p { print $2 }' "$STATES")
  [ "$state" = unknown ] || echo "${state:-installed} $p"
done
EOF
cat >"$work/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "$*" >>"$CALLS"
EOF
cat >"$work/bin/sudo" <<'EOF'
#!/usr/bin/env bash
exec "$@"
EOF
# An ordinary user: sudo is asked for.
cat >"$work/bin/id" <<'EOF'
#!/usr/bin/env bash
echo 1000
EOF
chmod +x "$work/bin/"*

# Runs the script on the states given ("package state" lines); its output in $work/out, apt-get's
# calls in $work/calls.
run() {
  printf '%s\n' "$@" >"$work/states"
  : >"$work/calls"
  PATH="$work/bin:$PATH" STATES="$work/states" CALLS="$work/calls" bash "$script" >"$work/out" 2>&1
  status=$?
}

# Installed in every way dpkg says so: nothing to do, apt-get never runs.
run "cmake triggers-pending" "xvfb triggers-awaited" "libgtest-dev installed"
[ "$status" -eq 0 ] || fail "all installed: status $status: $(cat "$work/out")"
grep -qx "All packages already installed." "$work/out" || fail "all installed: said $(cat "$work/out")"
[ -s "$work/calls" ] && fail "all installed: apt-get ran: $(cat "$work/calls")"

# Each state that is not installed, and a package dpkg does not know, is installed again, and
# nothing else is.
run "cmake half-configured" "xvfb unpacked" "openbox half-installed" "zsh config-files" \
  "fish not-installed" "xdotool unknown" "ccache triggers-pending"
[ "$status" -eq 0 ] || fail "missing: status $status: $(cat "$work/out")"
install=$(grep -E '(^| )install ' "$work/calls")
for p in cmake xvfb openbox zsh fish xdotool; do
  [[ " $install " == *" $p "* ]] || fail "missing: $p not installed: $install"
done
[[ " $install " == *" ccache "* ]] && fail "missing: ccache, installed with triggers pending, installed again"
[ "$(wc -w <<<"${install##*--no-install-recommends}")" -eq 6 ] || fail "missing: installed more: $install"
# Both apt-get calls wait for another package manager's lock rather than failing on it, and the
# user is told.
[ "$(grep -c -- '-o DPkg::Lock::Timeout=[1-9]' "$work/calls")" -eq 2 ] || fail "no lock wait: $(cat "$work/calls")"
grep -q "another package manager" "$work/out" || fail "the wait is not told: $(cat "$work/out")"

[ "$failures" -eq 0 ] && echo "PASS" || exit 1

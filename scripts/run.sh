#!/usr/bin/env bash
# Installs what is needed, builds, and starts Tolvane (scripts/launch.sh: without a display on a
# virtual one; through sudo as the user who called it).
set -euo pipefail
cd "$(dirname "$0")/.."
# Root itself is refused before anything is installed or built; asked for help it gets it, with
# nothing installed or built as root (the program's own text when it is built).
source scripts/launch-common.sh
if is_plain_root && wants_help "$@"; then exec bash scripts/launch.sh "$@"; fi
refuse_plain_root
bash scripts/install-deps.sh
# Through sudo the build is the user's own when the checkout is theirs (and no build as root came
# before), so that a later run without sudo can build on it.
as_user=()
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ] &&
   [ "${TOLVANE_RUN_AS_ROOT:-}" != 1 ] && [ "$(stat -c %U .)" = "$SUDO_USER" ] &&
   { [ ! -e build ] || [ "$(stat -c %U build)" = "$SUDO_USER" ]; }; then
  as_user=(setpriv --reuid="$SUDO_USER" --regid="$(id -g "$SUDO_USER")" --init-groups
           env HOME="$(getent passwd "$SUDO_USER" | cut -d: -f6)")
fi
# Only the program: the tests and benchmarks are built by scripts/test.sh. Its libraries are built
# as the test suite's are (scripts/build.sh), so a run after the tests or the tests after a run
# compile nothing of the program again; the package is made from a release build (scripts/package.sh).
TEST_BUILD=ON TARGET=tolvane "${as_user[@]}" bash scripts/build.sh
exec bash scripts/launch.sh "$@"

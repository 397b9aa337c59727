#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite.
# JOBS=N: compilers and tests at once (all cores for the build, twice the cores for the tests by
# default). TEST_TIMEOUT=N: the seconds each test may take (by default 300 times the load per core
# when the tests start, so a busy machine does not fail tests only for being busy).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The libraries build the quick way (see scripts/build.sh): a cold build on two cores is what CI waits
# for. scripts/run.sh builds them alike, so the program it starts is already built.
TEST_BUILD=ON bash scripts/build.sh
cores=$(nproc 2>/dev/null || echo 2)
test_jobs=${JOBS:-$((cores * 2))}
timeout=${TEST_TIMEOUT:-}
if [ -z "$timeout" ]; then
  read -r load _ </proc/loadavg
  load=${load%.*}
  timeout=$((300 * ((load + cores - 1) / cores)))
  [ "$timeout" -ge 300 ] || timeout=300
fi
# The limit is each test's own property: set where it differs from the build folder's.
grep -qx "TOLVANE_TEST_TIMEOUT:STRING=$timeout" build/CMakeCache.txt ||
  cmake -S . -B build -DTOLVANE_TEST_TIMEOUT="$timeout" >/dev/null
echo "Running the tests, $test_jobs at once, each within $timeout seconds."
cd build
status=0
ctest --output-on-failure -j "$test_jobs" || status=$?
# ctest shows only a failure's output, and a test with some of its cases skipped (those that need
# root, as another user) passes: list every skip with its reason from the run's log.
python3 ../tests/support/skipped_tests.py Testing/Temporary/LastTest.log
exit "$status"

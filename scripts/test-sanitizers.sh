#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs the suite there (display tests included). Slow: run it by hand, not in CI.
#   JOBS=2 scripts/test-sanitizers.sh            every test
#   JOBS=2 scripts/test-sanitizers.sh -R clip    only the tests ctest's -R selects
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
sanitize="-fsanitize=address,undefined"
# -g1: line tables are all a report needs and keep the objects small (the test executables keep
# theirs too, tests/CMakeLists.txt). -O1, as the sanitizers advise: at -O0 the readers' byte scans
# (a 200 MB servers.json of UserFileReads) take longer than the tests wait for a reader. The
# tests themselves stay at -O0. Configured on every run, so an older build-asan gets the flags.
cmake -S . -B build-asan "${generator[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DTOLVANE_TEST_TIMEOUT=900 \
  -DCMAKE_CXX_FLAGS="$sanitize -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize"
cmake --build build-asan -j "$jobs"
# Every leak is reported: the suite runs without one, and the suppression file lists none. Should a
# leak inside a system library (Qt, fontconfig, the X or D-Bus libraries) ever show, it goes there
# by a frame of that library; a leak with a frame of our own is never suppressed.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
ctest --test-dir build-asan --output-on-failure -j "$jobs" "$@"

#!/usr/bin/env bash
# Configures and builds Tolvane into build/ (tests included). TARGET=tolvane builds the program alone.
# TEST_BUILD=ON builds the libraries the quick way (-O1, no debug information, unity batches), as
# scripts/test.sh and scripts/run.sh both do, so that they share every object of the program;
# TEST_BUILD=OFF as the package ships (RelWithDebInfo, scripts/package.sh); unset keeps the folder's choice.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# ccache keyed on paths relative to the checkout, so a clone in another folder hits the same cache.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
test_build=()
[ -n "${TEST_BUILD:-}" ] && test_build=(-DTOLVANE_TEST_BUILD="$TEST_BUILD")
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${test_build[@]}" "$@"
elif [ -n "${TEST_BUILD:-}" ] && ! grep -qx "TOLVANE_TEST_BUILD:BOOL=$TEST_BUILD" build/CMakeCache.txt; then
  cmake -S . -B build "${test_build[@]}"
fi
target=()
[ -n "${TARGET:-}" ] && target=(--target "$TARGET")
cmake --build build -j "$jobs" "${target[@]}"

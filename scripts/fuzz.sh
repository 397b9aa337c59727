#!/usr/bin/env bash
# Fuzzes the readers of ~/.ssh/config and servers.json with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, each target for a bounded time. Builds tests/fuzz with clang into
# build-fuzz/ (clang and its libFuzzer runtime are installed from Debian's packages when missing
# and run as root).
#   scripts/fuzz.sh                      both targets, 60 s each
#   FUZZ_SECONDS=600 scripts/fuzz.sh     longer
#   scripts/fuzz.sh FuzzSSHConfig        one target
# The corpus grows in build-fuzz/corpus/<target> (seeded from tests/fuzz/corpus); a fault stops the
# target, leaves its input in build-fuzz/artifacts/ and makes the script fail. Replay one with
# build-fuzz/<target> <file>.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
# clang and its libFuzzer runtime (only recommended by clang's packages).
links_a_fuzzer() {
  command -v clang++ >/dev/null 2>&1 &&
    echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null
}
if ! links_a_fuzzer; then
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends clang libclang-rt-dev >/dev/null
  else
    echo "clang with libFuzzer is needed: apt-get install clang libclang-rt-dev" >&2
    exit 1
  fi
fi
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
[ -f build-fuzz/CMakeCache.txt ] ||
  cmake -S tests/fuzz -B build-fuzz "${generator[@]}" "${launcher[@]}" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j "${JOBS:-2}"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(FuzzSSHConfig FuzzServerList)
declare -A seeds=([FuzzSSHConfig]=ssh-config [FuzzServerList]=servers-json)
export ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
mkdir -p build-fuzz/artifacts
status=0
for target in "${targets[@]}"; do
  seed=${seeds[$target]:?"no such target: $target"}
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "== $target for $seconds s"
  build-fuzz/"$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
    -dict="tests/fuzz/$seed.dict" -artifact_prefix="build-fuzz/artifacts/$target-" \
    "$corpus" "tests/fuzz/corpus/$seed" || status=$?
done
exit "$status"

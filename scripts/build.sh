#!/usr/bin/env bash
# Configures and builds Tolvane into build/ (tests included).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
# New Q_OBJECT headers in an existing build folder are not always seen by moc: make it look again.
find build -path '*_autogen/timestamp' -delete 2>/dev/null || true
cmake --build build -j "$jobs"

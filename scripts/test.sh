#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
jobs=$(nproc 2>/dev/null || echo 2)
cd build
# A test that fails once on a loaded machine gets one more try; a real fault fails both.
ctest --output-on-failure -j "$((jobs * 2))" --timeout 300 --repeat until-pass:2

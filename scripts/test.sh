#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The libraries build the quick way (see scripts/build.sh): a cold build on two cores is what CI waits for.
TEST_BUILD=ON bash scripts/build.sh
jobs=$(nproc 2>/dev/null || echo 2)
cd build
ctest --output-on-failure -j "$((jobs * 2))" --timeout 300

#!/usr/bin/env bash
# Makes the Debian package from a release build of the program, whatever build/ held before (after
# scripts/test.sh it holds the test build): build/tolvane_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
TEST_BUILD=OFF TARGET=tolvane bash scripts/build.sh
cd build
cpack -G DEB

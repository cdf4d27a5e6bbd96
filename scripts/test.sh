#!/usr/bin/env bash
# Installs what Korvel needs, builds it with its tests and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh -DKORVEL_BUILD_TESTS=ON
cd build
ctest --output-on-failure --timeout 900 -j "$(nproc)"

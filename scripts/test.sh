#!/usr/bin/env bash
# Installs what Korvel needs, builds it with its tests and runs every test,
# then the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh -DKORVEL_BUILD_TESTS=ON
(cd build && ctest --output-on-failure --timeout 900 -j "$(nproc)")
# The fuzz targets, a fixed number of inputs each, in a clang build of their own.
bash scripts/fuzz.sh

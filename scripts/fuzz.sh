#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs them.
#   bash scripts/fuzz.sh          each target a fixed number of inputs from a
#                                 fixed seed, as the test command does
#   bash scripts/fuzz.sh SECONDS  each target for SECONDS, from a random seed
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKORVEL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz
if [ $# -eq 0 ]; then
  cd build-fuzz && exec ctest --output-on-failure -j "$(nproc)"
fi
for target in session header seen_ids settings_file scrambler; do
  mkdir -p "build-fuzz/fuzz/found-fuzz_$target"
  build-fuzz/bin/fuzz_$target -max_total_time="$1" -max_len=4096 -rss_limit_mb=1024 \
    "build-fuzz/fuzz/found-fuzz_$target" "fuzz/corpus/$target"
done

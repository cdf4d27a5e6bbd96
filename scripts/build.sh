#!/usr/bin/env bash
# Configures and builds Korvel into build/ (the runnable folder is build/bin/).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja "$@"
cmake --build build

#!/usr/bin/env bash
# Installs what Korvel needs, builds it and starts it from build/bin/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec build/bin/korvel

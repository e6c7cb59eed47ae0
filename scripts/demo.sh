#!/usr/bin/env bash
# Sets up a new machine, builds, and starts Vistrel (headless when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
timeout 5 build/src/app/vistrel || true

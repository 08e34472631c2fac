#!/usr/bin/env bash
# Sets up and builds what is missing, then runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/setup.sh"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
ctest --test-dir "$root/build" --output-on-failure -j"$(nproc)" "$@"

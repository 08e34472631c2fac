#!/usr/bin/env bash
# Sets up and builds what is missing, then starts the player (optionally with a file).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/setup.sh"
exec "$root/build/bin/orvaneplayer" "$@"

#!/usr/bin/env bash
# Sets up and builds what is missing, then starts the player (with the files given, if any).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/setup.sh"
exec "$root/build/bin/orvaneplayer" "$@"

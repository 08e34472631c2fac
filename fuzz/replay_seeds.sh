#!/usr/bin/env bash
# Cuts one fuzz target's seeds from the conformance streams and runs each once through
# the target. Exit 77 (a skipped test) when the streams are absent.
#
#   replay_seeds.sh MAKE_SEED_CORPUS VECTORS_DIR OUT_DIR TARGET PROGRAM [ARGS...]
set -euo pipefail
maker=$1 vectors=$2 out=$3 target=$4
shift 4
if [ ! -d "$vectors" ]; then
  echo "$vectors is absent: no seeds to run"
  exit 77
fi
rm -rf "${out:?}/$target"
"$maker" --only "$target" "$vectors" "$out"
exec "$@" "$out/$target"

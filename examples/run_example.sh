#!/bin/sh
# Runs an example program: run_example.sh PROGRAM INPUT [ARGS...]. Exit 77 (the test is
# skipped) when INPUT is missing; the program's own 77 means it found no sound device.
program=$1
input=$2
shift 2
if [ ! -f "$input" ]; then
  echo "SKIPPED: no input at $input"
  exit 77
fi
exec "$program" "$input" "$@"

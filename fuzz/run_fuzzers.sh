#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/, cuts the seed corpus out of
# ../shared/vectors, runs every seed and every regression input once, then fuzzes each
# target for SECONDS (default 60), as many at a time as there are cores. Any crash, hang
# or broken check fails the script; the input that caused it is left in
# build-fuzz/fuzz/artifacts/. Without ../shared/vectors only the regression inputs run.
#
#   fuzz/run_fuzzers.sh [SECONDS [TARGET...]]      targets: frame_reader layer3 layer12 exports decoder_api tag_reader
#
# The inputs the fuzzers find are kept in build-fuzz/fuzz/corpus/TARGET and fuzzed on
# from there the next time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARAMIL_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(frame_reader layer3 layer12 exports decoder_api tag_reader)
vectors=$root/../shared/vectors

# Longest input per target: a few frames; the decoders are slower per byte.
declare -A max_len=([frame_reader]=8192 [layer3]=2048 [layer12]=3072 [exports]=6144 [decoder_api]=8192 [tag_reader]=4096)

TARAMIL_BUILD_DIR=$build \
TARAMIL_EXTRA_PACKAGES="clang-14 libclang-rt-14-dev llvm-14" \
TARAMIL_BUILD_TARGETS=fuzzers \
TARAMIL_CMAKE_ARGS="-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DTARAMIL_LIBFUZZER=ON -DTARAMIL_BUILD_PLAYER=OFF -DTARAMIL_BUILD_TESTS=OFF \
  -DTARAMIL_BUILD_BENCH=OFF" \
  "$root/tools/setup.sh"

bin=$build/bin
work=$build/fuzz
mkdir -p "$work/artifacts"
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
command -v llvm-symbolizer-14 >/dev/null && export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-14)

seeds=$work/seeds
rm -rf "$seeds"
have_seeds=0
if [ -d "$vectors" ]; then
  "$bin/make_seed_corpus" "$vectors" "$seeds"
  have_seeds=1
else
  echo "fuzz: $vectors is absent: no seeds, no fuzzing; the regression inputs only"
fi

failed=0
report_failure() {  # target, log
  echo "fuzz: $1 FAILED; the end of its log ($2):"
  tail -n 40 "$2"
  ls -1 "$work/artifacts/" 2>/dev/null | sed "s|^|  artifact: $work/artifacts/|"
  failed=1
}

# Every regression input and seed once.
for t in "${targets[@]}"; do
  inputs=("$root/fuzz/regressions/$t")
  [ $have_seeds -eq 1 ] && inputs+=("$seeds/$t")
  log=$work/$t-replay.log
  if "$bin/${t}_fuzzer" -runs=0 "${inputs[@]}" >"$log" 2>&1; then
    echo "fuzz: $t: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1)"
  else
    report_failure "$t" "$log"
  fi
done
[ $failed -eq 0 ] || exit 1
[ $have_seeds -eq 1 ] || exit 0

# Each target for $seconds, as many at once as there are cores.
declare -A running=()
finish_one() {
  local pid
  wait -n -p pid "${!running[@]}" && status=0 || status=$?
  local t=${running[$pid]}
  unset "running[$pid]"
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $t: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/$t.log" | tail -n 1)"
  else
    report_failure "$t" "$work/$t.log"
  fi
}
for t in "${targets[@]}"; do
  mkdir -p "$work/corpus/$t"
  "$bin/${t}_fuzzer" -max_total_time="$seconds" -timeout=30 -max_len="${max_len[$t]}" \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/$t-" \
    "$work/corpus/$t" "$seeds/$t" "$root/fuzz/regressions/$t" >"$work/$t.log" 2>&1 &
  running[$!]=$t
  while [ ${#running[@]} -ge "$(nproc)" ]; do finish_one; done
done
while [ ${#running[@]} -gt 0 ]; do finish_one; done
exit $failed

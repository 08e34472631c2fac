#!/usr/bin/env bash
# Cross-builds the engine for Windows with Debian's mingw-w64 compilers:
#   OUTPUT/x86_64/bin/taramil2.dll   64-bit
#   OUTPUT/i686/bin/taramil2.dll     32-bit (__stdcall entry points)
# each with its import library (lib/libtaramil2.dll.a), taramil2-decode.exe and the
# test host dll_host.exe. Only the engine and these small programs are built: no SDL2,
# Qt or GoogleTest is needed.
#
#   tools/build-windows.sh [-o OUTPUT] [x86_64] [i686]
# OUTPUT defaults to build-windows/ in the project; with no architecture named, both
# are built. The compilers come with `TARAMIL_WINDOWS=1 tools/setup.sh`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-windows
archs=()
while [ $# -gt 0 ]; do
  case "$1" in
    -o) out=$2; shift 2 ;;
    x86_64|i686) archs+=("$1"); shift ;;
    *) echo "usage: $0 [-o OUTPUT] [x86_64] [i686]" >&2; exit 2 ;;
  esac
done
[ ${#archs[@]} -gt 0 ] || archs=(x86_64 i686)

for arch in "${archs[@]}"; do
  compiler=$arch-w64-mingw32-g++-posix
  if ! command -v "$compiler" >/dev/null; then
    echo "$compiler not found: run TARAMIL_WINDOWS=1 tools/setup.sh" >&2
    exit 1
  fi
  dir=$out/$arch
  # Configured every time (quick once done): a tree whose first configure failed, or
  # that predates a change of these options, is brought up to date.
  cmake -S "$root" -B "$dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DTARAMIL_BUILD_PLAYER=OFF -DTARAMIL_BUILD_BENCH=OFF -DTARAMIL_BUILD_TESTS=ON \
    >/dev/null
  cmake --build "$dir" -j"$(nproc)"
  echo "$arch: $dir/bin/taramil2.dll $dir/bin/taramil2dec.dll"
done

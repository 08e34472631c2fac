#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing), then configures
# and builds into build/. Extra CMake arguments may come in TARAMIL_CMAKE_ARGS, packages
# a build needs besides the usual ones in TARAMIL_EXTRA_PACKAGES, and the targets to
# build (instead of all) in TARAMIL_BUILD_TARGETS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARAMIL_BUILD_DIR:-$root/build}

packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev libsdl2-dev libsoxr-dev libtag1-dev libkissfft-dev dbus-daemon dpkg-dev file)
# The packages' checkers, run by the packaging test where installed.
packages+=(lintian appstream desktop-file-utils)
# The encoders and the peer decoder of the encoder-file tests (tests/engine/decoder), run
# as programs: free-format and CRC-protected files made at test time, decoded by mpg123.
packages+=(lame twolame mpg123)
# The Windows cross-build and its tests under Wine (tools/build-windows.sh, ctest -L
# windows): for CI, or when asked with TARAMIL_WINDOWS=1. The posix thread model of
# mingw-w64 is the one with std::thread; PulseAudio gives Wine a null sound sink.
windows=0
if [ "${CI:-}" = true ] || [ "${TARAMIL_WINDOWS:-0}" = 1 ]; then
  windows=1
  packages+=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 pulseaudio)
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
missing=()
read -r -a extra <<< "${TARAMIL_EXTRA_PACKAGES:-}"
for p in "${packages[@]}" "${extra[@]}"; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# 32-bit Windows programs run under wine32, from Debian's i386 architecture. Without it
# the 32-bit DLL is still built, and its Wine test says SKIPPED.
if [ "$windows" = 1 ] && ! installed wine32:i386; then
  echo "Installing: wine32:i386"
  if { dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386; } &&
     $sudo apt-get update -qq &&
     DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends wine32:i386; then
    :
  else
    echo "wine32 could not be installed: the 32-bit Wine test will be skipped" >&2
  fi
fi

# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -G Ninja ${TARAMIL_CMAKE_ARGS:-} >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j"$(nproc)" ${TARAMIL_BUILD_TARGETS:+--target $TARAMIL_BUILD_TARGETS}

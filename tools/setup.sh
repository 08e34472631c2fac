#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing), then configures
# and builds into build/. Extra CMake arguments may come in TARAMIL_CMAKE_ARGS, packages
# a build needs besides the usual ones in TARAMIL_EXTRA_PACKAGES, and the targets to
# build (instead of all) in TARAMIL_BUILD_TARGETS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARAMIL_BUILD_DIR:-$root/build}

packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev libsdl2-dev)
read -r -a extra <<< "${TARAMIL_EXTRA_PACKAGES:-}"
missing=()
for p in "${packages[@]}" "${extra[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -G Ninja ${TARAMIL_CMAKE_ARGS:-} >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j"$(nproc)" ${TARAMIL_BUILD_TARGETS:+--target $TARAMIL_BUILD_TARGETS}

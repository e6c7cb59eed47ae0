#!/usr/bin/env bash
# Installs every Debian package Vistrel needs to build, test, benchmark and run headless,
# then configures and builds it with Ninja. Safe to run again: apt skips what is present
# and the build is incremental.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
  libqt6opengl6-dev libgl-dev
  qt6-httpserver-dev qt6-websockets-dev libsqlite3-dev
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libdeflate-dev libfontconfig-dev
  libgtest-dev libgmock-dev libbenchmark-dev libvips-dev
  xvfb xauth fonts-dejavu-core libqt6svg6 chromium-headless-shell
  openssl libnss3-tools dpkg-dev desktop-file-utils python3-yaml
  slurm-wlm munge
)

# npm fetches the consent-banner rules at their pinned version when building.
command -v npm > /dev/null || PACKAGES+=(nodejs npm)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}"
cmake --build "$BUILD_DIR" -j2

#!/usr/bin/env bash
# Installs the Debian packages Psicloud needs to build, test and run. Safe to
# run again: packages already installed are skipped, and apt is not touched
# at all when nothing is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config dpkg-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins qt6-qpa-plugins
  libgl-dev
  fonts-liberation2 fonts-wqy-microhei fonts-dejavu-core
  libgif-dev libdeflate-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth
  # The package's checks (scripts/check-package.sh): lintian, the AppStream
  # and desktop entry validators, and the manual pages rendered as man does.
  lintian appstream desktop-file-utils groff-base man-db
)
# Extra packages for a caller that asks for them (the sanitizer and fuzz builds,
# ImageMagick for scripts/compare-outputs.sh).
if [ "$#" -gt 0 ]; then packages+=("$@"); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages are installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
    echo "install-deps: run as root (or install sudo) to install: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"

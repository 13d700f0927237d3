#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only those that are missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  zlib1g-dev libisal-dev libzip-dev libcmark-dev libfmt-dev
  libgtest-dev tzdata python3 zip util-linux
)
if [ "${SW_WITH_CLANG:-1}" = 1 ]; then
  # clang builds the fuzz targets; RapidJSON is their reference JSON reader. clang-format
  # checks the layout of the code.
  PACKAGES+=(clang libclang-rt-dev rapidjson-dev clang-format)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

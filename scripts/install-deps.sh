#!/usr/bin/env bash
# install-deps.sh [game|server|test]
# Installs the Debian packages that are missing. Uses sudo when not root.
# game: what builds the game; server: that and the score server's libraries;
# test: both, and what the tests need.
set -euo pipefail
mode=${1:-game}

pkgs=(
  build-essential cmake pkg-config ccache
  libsdl1.2-dev libsdl-image1.2-dev libsdl-mixer1.2-dev libsdl-net1.2-dev
  libode-dev libminizip-dev zlib1g-dev libmd-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libfreetype-dev libpng-dev libjpeg-dev fonts-dejavu-core sox vorbis-tools
  zip unzip
)
server_pkgs=(libboost1.81-dev libsqlite3-dev libsodium-dev libpq-dev)
if [ "$mode" = server ] || [ "$mode" = test ]; then
  pkgs+=("${server_pkgs[@]}")
fi
if [ "$mode" = test ]; then
  pkgs+=(clang libclang-rt-14-dev lld ninja-build googletest libgtest-dev libgmock-dev libbenchmark-dev
         xvfb xauth libx11-dev libxtst-dev libxdamage-dev
         exfatprogs exfat-fuse fuse3  # a real exFAT folder for the file-name tests
         postgresql)  # the throwaway cluster of the score server's PostgreSQL tests
fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" != 0 ]; then sudo=sudo; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs what the game needs, builds it in release mode with its data package,
# and starts it from the folder that holds data.dat.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh game

build=build-release
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVW_TESTS=OFF -DVW_BENCH=OFF "${launcher[@]}"
cmake --build "$build" -j "$(nproc)"
# The data package and the music: media generated from the sources in this repository.
cmake --build "$build" -j "$(nproc)" --target datapack

# The program data root is the folder it starts in: data.dat and media/music/ live there.
cd "$build/gamedata"
exec "../src/app/vaultwing" "$@"

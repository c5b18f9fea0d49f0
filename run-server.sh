#!/usr/bin/env bash
# run-server.sh [--port N] [--data DIR] [other vaultwing-server options]
# Installs what the score server needs, builds it in release mode with the
# game's data package (the server replays every uploaded run on its levels),
# and starts it on SQLite in DIR (default: $XDG_DATA_HOME/vaultwing-server or
# ~/.local/share/vaultwing-server). Every option goes to the server as given;
# `./run-server.sh --help` lists them.
set -euo pipefail
here=$PWD
cd "$(dirname "$0")"
root=$PWD
scripts/install-deps.sh server

build=build-release
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVW_TESTS=OFF -DVW_BENCH=OFF "${launcher[@]}"
cmake --build "$build" -j "$(nproc)" --target vaultwing-server datapack

# Relative paths in the options mean what they meant where the script was started.
cd "$here"
exec "$root/$build/server/vaultwing-server" --levels-package "$root/$build/gamedata/data.dat" "$@"

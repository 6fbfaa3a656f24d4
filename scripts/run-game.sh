#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it. Arguments are passed to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOVO_BUILD_TESTS=OFF -DKOVO_BUILD_BENCH=OFF
cmake --build "$build" --target game
exec "$build/game/game" "$@"

#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it. Arguments are passed to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOVO_BUILD_TESTS=OFF -DKOVO_BUILD_BENCH=OFF
cmake --build "$build" --target game
# Without a display and without options, run a short headless session rather than fail.
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running 300 frames headless (pass options to choose, e.g. --headless --frames N)."
  set -- --headless --frames 300
fi
exec "$build/game/game" "$@"

#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it. Arguments are passed to the game; relative
# paths among them are the caller's (the script stays in the caller's folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --game
# BUILD_DIR, when relative, is inside the source tree.
build=${BUILD_DIR:-build/release}
case $build in /*) ;; *) build=$root/$build ;; esac
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOVO_BUILD_TESTS=OFF -DKOVO_BUILD_BENCH=OFF
cmake --build "$build" --target game
# Without a display and without options, run a short headless session rather than fail.
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running 300 frames headless (pass options to choose, e.g. --headless --frames N)."
  set -- --headless --frames 300
fi
exec "$build/game/game" "$@"

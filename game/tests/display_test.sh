#!/usr/bin/env bash
# Opens the game's real window on a private X server for a few frames. Skips (77) without Xvfb.
set -u
game=$1
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is not installed: skipped"
  exit 77
fi
# SDL's X11 and D-Bus connections keep buffers to the end of the process; leaks of our own code
# are checked by the headless runs.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
output=$(xvfb-run -a -s "-screen 0 1024x1280x24" "$game" --frames 30 --setting editor_link_port=0 2>&1)
status=$?
echo "$output"
[ "$status" -eq 0 ] || { echo "the game exited with $status"; exit 1; }
grep -q "ran 30 frames" <<<"$output" || { echo "the game did not run its frames"; exit 1; }

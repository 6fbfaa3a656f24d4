#!/usr/bin/env bash
# Runs the framework shell demo in a real window on a private X server, takes a picture of the
# screen with ImageMagick's import and checks the window's colour. Skips (77) without the tools.
set -u
demo=$1
for tool in xvfb-run Xvfb import convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: skipped"; exit 77; }
done
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
xvfb-run -a -s "-screen 0 640x640x24" bash -c '
  "$1" "$2/ready" "$2/stop" > "$2/log" 2>&1 &
  pid=$!
  for _ in $(seq 1 600); do [ -e "$2/ready" ] && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  import -window root "$2/screen.png"
  touch "$2/stop"
  wait $pid
' _ "$demo" "$work"
status=$?
cat "$work/log"
[ "$status" -eq 0 ] || { echo "the shell exited with $status"; exit 1; }
[ -e "$work/screen.png" ] || { echo "no screenshot"; exit 1; }
pixel=$(convert "$work/screen.png" -format '%[pixel:p{320,320}]' info:)
echo "pixel at the screen's centre: $pixel"
case "$pixel" in
  *"255,0,255"*|*magenta*|*fuchsia*) exit 0 ;;
  *) echo "the window is not magenta"; exit 1 ;;
esac

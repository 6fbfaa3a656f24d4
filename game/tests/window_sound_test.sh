#!/usr/bin/env bash
# A window on a machine without a sound device: the device is tried once and said once, with no
# line of the sound libraries' own, through the start's loading and the main menu. The documents
# start as a copy of DOCUMENTS (those of a first start, whose first race waits for a tap on its
# welcome's "OK" that a window run here cannot give).
# Skips (77) without Xvfb or on a machine with a sound card.
# usage: window_sound_test.sh GAME SCRATCH DOCUMENTS
set -u
game=$1
scratch=$2
documents=$3
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is not installed: skipped"
  exit 77
fi
if compgen -G "/dev/snd/pcm*" >/dev/null; then
  echo "this machine has a sound card: skipped"
  exit 77
fi
rm -rf "$scratch" && mkdir -p "$scratch/runtime" && cp -r "$documents" "$scratch/documents" || exit 1
chmod 700 "$scratch/runtime"
# SDL's X11 and D-Bus connections keep buffers to the end of the process (as in display_test.sh).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
output=$(env -u SDL_AUDIODRIVER -u PULSE_SERVER XDG_RUNTIME_DIR="$scratch/runtime" KOVO_DOCUMENTS_DIR="$scratch/documents" \
         xvfb-run -a -s "-screen 0 1024x1280x24" "$game" --frames 600 --setting editor_link_port=0 2>&1)
status=$?
echo "$output"
[ "$status" -eq 0 ] || { echo "FAIL: the game exited with $status"; exit 1; }
failed=0
said=$(grep -c "audio device: this machine has no sound device" <<<"$output")
[ "$said" -eq 1 ] || { echo "FAIL: the missing sound device is said $said times, not once"; failed=1; }
for refused in "ALSA lib" "no audio device" "no audio driver"; do
  if grep -q "$refused" <<<"$output"; then echo "FAIL: refused text present: $refused"; failed=1; fi
done
grep -q "main menu: started" <<<"$output" || { echo "FAIL: the start did not reach the main menu"; failed=1; }
exit $failed

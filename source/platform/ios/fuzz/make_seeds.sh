#!/usr/bin/env bash
# Writes the movie decoder's fuzz seeds into the folder given: small movies made by ffmpeg (picture
# and sound, picture only, sound only, another picture codec) and damaged copies of one of them.
set -euo pipefail
out=$1
mkdir -p "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
colour="color=c=red:s=32x24:r=10:d=0.5"
tone="sine=frequency=440:sample_rate=22050:duration=0.5"
ff -f lavfi -i "$colour" -f lavfi -i "$tone" -c:v mpeg4 -pix_fmt yuv420p -c:a aac -shortest "$out/both.mp4"
ff -f lavfi -i "$colour" -c:v mpeg4 -pix_fmt yuv420p "$out/picture.mp4"
ff -f lavfi -i "$tone" -c:a aac "$out/sound.m4a"
ff -f lavfi -i "$colour" -c:v mjpeg -pix_fmt yuvj420p "$out/mjpeg.mov"
size=$(stat -c %s "$out/both.mp4")
head -c $((size / 2)) "$out/both.mp4" > "$out/cut.mp4"
cp "$out/both.mp4" "$out/flipped.mp4"
printf '\377\377\377\377' | dd of="$out/flipped.mp4" bs=1 seek=$((size / 3)) conv=notrunc status=none

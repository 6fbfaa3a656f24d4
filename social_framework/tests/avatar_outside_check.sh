#!/bin/sh
# Avatars seen from outside: ImageMagick's identify gives each downloaded picture's size and
# channels, python3 squares ImageMagick's decode of it by the avatar rules and compares the
# buffer the avatar holds, md5sum of each URL names the cache file holding the picture's bytes,
# and python3's json reads its ".metadata".
# usage: avatar_outside_check.sh SOCIAL_FRAMEWORK_TESTS
set -eu
binary=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
SOCIAL_AVATAR_CHECK_DIR="$work" "$binary" --gtest_filter='AvatarLoads.DownloadedPictures*' >"$work/output.txt" 2>&1 ||
  { tail -40 "$work/output.txt"; exit 1; }
count=0
for info in "$work"/*.info; do
  name=$(basename "$info" .info)
  picture="$work/$name.picture"
  set -- $(identify -format '%w %h %[channels]' "$picture")
  width=$1 height=$2 channels=$3
  case "$channels" in
    srgba) components=4 map=rgba ;;
    srgb) components=3 map=rgb ;;
    *) echo "$name: channels $channels"; exit 1 ;;
  esac
  convert "$picture" -depth 8 "$map:$work/$name.decoded"
  format=$(identify -format '%m' "$picture")
  python3 - "$work/$name" "$width" "$height" "$components" "$format" <<'PY'
import sys
base, w, h, c, fmt = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
pixels = open(base + ".decoded", "rb").read()
got = open(base + ".buffer", "rb").read()
side, comps = map(int, open(base + ".info").read().split())
assert comps == c, (base, comps, c)
s = max(w, h)
def power(n):
    return n > 0 and n & (n - 1) == 0
if w == h and power(w):
    expected, a = pixels, w
elif power(s):
    a = s
    expected = bytearray(s * s * c)
    for i in range(s):
        for j in range(s):
            si, sj = int(h / s * i), int(w / s * j)
            expected[(i * s + j) * c:(i * s + j + 1) * c] = pixels[(si * w + sj) * c:(si * w + sj + 1) * c]
else:
    a = 2
    while a < s:
        a *= 2
    expected = bytearray(b"\xff" * (a * a * c))
    for row in range(h):
        expected[row * a * c:(row * a + w) * c] = pixels[row * w * c:(row + 1) * w * c]
assert side == a, (base, side, a)
assert len(got) == len(expected), (base, len(got), len(expected))
if fmt == "JPEG":
    # Two JPEG decoders may round a sample differently: the picture within a small step, the
    # padding exact.
    worst = max(abs(x - y) for x, y in zip(got, expected))
    assert worst <= 8, (base, worst)
    for row in range(a):
        for col in range(a):
            if row >= h or col >= w:
                assert got[(row * a + col) * c:(row * a + col + 1) * c] == b"\xff" * c, (base, row, col)
else:
    assert got == bytes(expected), base
PY
  key=$(printf '%s' "$(cat "$work/$name.url")" | md5sum | cut -c1-32 | tr 'a-f' 'A-F')
  cmp "$work/cache/$key" "$picture" || { echo "$name: cache file $key differs"; exit 1; }
  python3 -c 'import json,sys; m=json.load(open(sys.argv[1])); assert list(m)==["Etag"] and isinstance(m["Etag"], str), m' \
    "$work/cache/$key.metadata"
  count=$((count + 1))
done
[ "$count" -ge 4 ] || { echo "only $count pictures recorded"; exit 1; }
echo "avatars checked"

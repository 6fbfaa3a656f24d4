#!/usr/bin/env bash
# Reads the parameter streams and the snsconfig.json fixtures of the tests from outside: a python3
# struct decoder written from the tag table reads back the count, tags and values of each request's
# stream, and jq validates the configuration texts.
set -euo pipefail
tests=$1
work=$(mktemp -d /tmp/zksociallib-params-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/params" "$work/config"
ZKSOCIALLIB_PARAMS_OUT="$work/params" ZKSOCIALLIB_CONFIG_OUT="$work/config" "$tests" \
  --gtest_filter='RequestQueueTest.ParameterBytesOfEveryOperation:SnsConfigTest.SupportedSetFollowsTheFileAndTheHost' \
  >/dev/null
python3 - "$work/params" <<'PY'
import os, struct, sys

def decode(data):
    if not data:
        return []
    (count,), at = struct.unpack_from("<i", data, 0), 4
    values = []
    def text(at):
        (n,) = struct.unpack_from("<H", data, at)
        return data[at + 2:at + 2 + n].decode(), at + 2 + n
    for _ in range(count):
        (tag,) = struct.unpack_from("<i", data, at); at += 4
        if tag == 1:
            value, at = text(at)
        elif tag == 2:
            (n,) = struct.unpack_from("<i", data, at); at += 4
            value = []
            for _ in range(n):
                item, at = text(at); value.append(item)
        elif tag == 3:
            (value,) = struct.unpack_from("<i", data, at); at += 4
        elif tag == 6:
            value = data[at] != 0; at += 1
        else:
            raise SystemExit("unknown tag %d" % tag)
        values.append((tag, value))
    if at != len(data):
        raise SystemExit("trailing bytes")
    return values

expected = {
    "init": [], "uid": [], "name": [], "login": [], "logout": [],
    "friends": [(3, 1), (2, ["a", "bc"])],
    "permissions": [(1, "email,publish"), (3, 1)],
    "user_data": [(2, ["1", "22"])],
    "wall": [(1, t) for t in "mlnpdac"],
    "photo": [(1, "look")],
    "friends_wall": [(1, t) for t in ["f", "m", "l", "n", "p", "d", ""]],
    "game_request": [(2, ["x"]), (1, "come"), (1, "")],
    "message": [(1, "hi"), (2, ["a", "b"]), (1, "s"), (6, True), (3, -2)],
    "achievement": [(1, "42")],
}
failures = 0
for name, values in sorted(expected.items()):
    with open(os.path.join(sys.argv[1], name + ".bin"), "rb") as f:
        got = decode(f.read())
    ok = got == values
    failures += not ok
    print("%s: %s%s" % (name, got, "" if ok else " (expected %s)" % values))
sys.exit(failures)
PY
count=0
for file in "$work"/config/*.json; do
  jq -e .snsConfig "$file" >/dev/null
  count=$((count + 1))
done
echo "snsconfig fixtures valid for jq: $count"
[ "$count" -gt 0 ]

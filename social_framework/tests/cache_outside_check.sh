#!/bin/sh
# The disk cache and the download service seen from outside: python3's json reads every
# ".metadata" file (one line, one member "Etag", the tag stored), cmp finds each data file equal to
# the bytes stored, curl with the test CA fetches the paths the download tests fetched and gets
# the bytes and statuses the callbacks saw, openssl s_client confirms the chain and curl refuses
# the other CA's certificate.
# usage: cache_outside_check.sh TEST_BINARY TESTS_FOLDER ZKWEBTOOLS_TESTS_FOLDER
set -eu
binary=$1
tests=$2
pki_maker=$3/make_pki.sh
work=$(mktemp -d)
service=""
cleanup() {
  [ -n "$service" ] && kill "$service" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
"$pki_maker" "$work/pki" >/dev/null
printf 'SENTINEL' > "$work/sentinel"
mkfifo "$work/in"
python3 "$tests/download_test_service.py" "$work/pki" "$work/sentinel" 65537 <"$work/in" >"$work/ports" &
service=$!
exec 3>"$work/in"
for _ in $(seq 100); do [ -s "$work/ports" ] && break; sleep 0.1; done
ports=$(head -1 "$work/ports")
port() { printf '%s' "$ports" | python3 -c "import json,sys; print(json.load(sys.stdin)['$1'])"; }
tls=$(port server)
other=$(port unrelated)

SF_OUTSIDE_DIR="$work/out" SF_DOWNLOAD_SERVICE_PORTS="$ports" SF_DOWNLOAD_SERVICE_FOLDER="$work" \
  "$binary" --gtest_filter=OutsideFiles.* >"$work/output.txt" 2>&1 || { tail -40 "$work/output.txt"; exit 1; }

items="$work/out/caches/sf_cache/items"
count=0
for expected in "$work/out/expected"/*; do
  case "$expected" in *.tag) continue ;; esac
  key=$(basename "$expected")
  cmp "$expected" "$items/$key" || { echo "$key: data file differs from the bytes stored"; exit 1; }
  python3 - "$items/$key.metadata" "$expected.tag" <<'PY' || exit 1
import json, sys
text = open(sys.argv[1], "rb").read().decode("utf-8")
tag = open(sys.argv[2], "rb").read().decode("utf-8")
lines = text.split("\n")
assert len(lines) == 2 and lines[1] == "", "%s: not one line with a line feed: %r" % (sys.argv[1], text)
value = json.loads(lines[0])
assert list(value.keys()) == ["Etag"], "%s: members %r" % (sys.argv[1], list(value.keys()))
assert value["Etag"] == tag, "%s: tag %r, stored %r" % (sys.argv[1], value["Etag"], tag)
PY
  count=$((count + 1))
done
[ "$count" -eq 4 ] || { echo "expected 4 entries, checked $count"; exit 1; }
[ -z "$(ls -A "$items" | grep -v -e '^[A-Za-z]*$' -e '\.metadata$' || true)" ] || { echo "stray files:"; ls -A "$items"; exit 1; }

while read -r index path status; do
  got=$(curl -sS -L --max-redirs 3 --cacert "$work/pki/ca.pem" -o "$work/curl.body" -w '%{http_code}' \
        "https://127.0.0.1:$tls$path")
  [ "$got" = "$status" ] || { echo "$path: curl saw $got, the callback $status"; exit 1; }
  cmp "$work/curl.body" "$work/out/downloads/$index.body" || { echo "$path: bodies differ"; exit 1; }
done <"$work/out/downloads/list"

openssl s_client -connect "127.0.0.1:$tls" -CAfile "$work/pki/ca.pem" -verify_return_error </dev/null \
  >"$work/s_client.txt" 2>&1 || { tail -20 "$work/s_client.txt"; exit 1; }
grep -q 'Verify return code: 0 (ok)' "$work/s_client.txt" || { echo "the chain did not verify"; exit 1; }
if curl -sS --cacert "$work/pki/ca.pem" -o /dev/null "https://127.0.0.1:$other/img/1.png" 2>/dev/null; then
  echo "curl accepted the other CA's certificate"
  exit 1
fi
echo "cache and downloads checked from outside"

#!/bin/bash
# The Facebook tests' Graph service checked from outside: requests built by hand with curl reach
# the paths the client's tests use and get the answers those tests decode, and python3's
# urllib.parse decodes the result URLs of the dialog table as the client's tests expect.
set -eu
make_pki=$1
tests=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/zksociallib-fb-outside-XXXXXX)
trap 'if [ -n "${service_pid:-}" ]; then kill "$service_pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
"$make_pki" "$work/pki" >/dev/null 2>&1 || { echo "no PKI"; exit 1; }
coproc SERVICE { exec python3 "$tests/graph_service.py" "$work/pki"; }
service_pid=$SERVICE_PID
read -r -t 20 line <&"${SERVICE[0]}"
port=$(python3 -c 'import json, sys; print(json.loads(sys.argv[1])["port"])' "$line")
base="https://127.0.0.1:$port"
failures=0

expect() {  # description, expected text, curl arguments...
  local what=$1 want=$2
  shift 2
  local got
  got=$(curl -s --max-time 10 --cacert "$work/pki/ca.pem" "$@" || true)
  if [[ "$got" != *"$want"* ]]; then
    echo "FAIL $what: wanted '$want' in '$got'"
    failures=$((failures + 1))
  fi
}

expect "friends" '"9007199254740993"' "$base/me/friends?access_token=T"
expect "locale" '"fi_FI"' "$base/me?fields=locale"
expect "user data" '"User 5"' "$base/?ids=5,6&fields=id,name,picture,updated_time,gender"
expect "fql" '18446744073709551615' -G "$base/fql" --data-urlencode "q=SELECT uid,name FROM user WHERE uid IN (1)"
expect "scores" '"score": 12' "$base/4242/scores?access_token=T"
expect "score update" 'true' -X POST -d "access_token=T&score=77" "$base/me/scores"
expect "score delete" 'true' -X DELETE "$base/me/scores?access_token=T"
expect "feed" '"100_1"' -X POST -d "message=Hi&caption=by%20Vexmoor" "$base/me/feed"
expect "video" '"v1"' -F "video.mov=@$tests/graph_service.py;type=video/quicktime" -F "title=Lap" "$base/me/videos"
expect "error" '"error_user_msg": "Sign in again"' "$base/error"
expect "oauth redirect" 'Location: http://127.0.0.1:9/cb#access_token=WEBT0K3N&expires_in=3600&state=abc' \
  -i "$base/dialog/oauth?redirect_uri=http%3A%2F%2F127.0.0.1%3A9%2Fcb&state=abc"
expect "requests redirect" 'request=5&to%5B0%5D=11&to%5B1%5D=22' -i \
  "$base/dialog/apprequests?redirect_uri=http%3A%2F%2F127.0.0.1%3A9%2Fcb&to=11%2C22"

# The multipart body as the service's email parser read it.
echo log >&"${SERVICE[1]}"
read -r -t 20 log <&"${SERVICE[0]}"
python3 - "$log" "$tests/graph_service.py" <<'PY' || failures=$((failures + 1))
import json, sys
log = json.loads(sys.argv[1])
video = [entry for entry in log if entry["path"] == "/me/videos"][0]
with open(sys.argv[2], "rb") as source:
    assert video["parts"]["video.mov"] == source.read().decode("latin-1"), "video bytes differ"
assert video["parts"]["title"] == "Lap"
PY

# The result URLs of the dialog tests, decoded by python3 as parseURLParams decodes them.
python3 - <<'PY' || failures=$((failures + 1))
import urllib.parse
table = [
    ("post_id=1_2", {"post_id": "1_2"}, []),
    ("error_code=4201&error_msg=User%20canceled", {"error_code": "4201", "error_msg": "User canceled"}, []),
    ("request=88&to%5B0%5D=11&to%5B1%5D=22", {"request": "88"}, ["11", "22"]),
    ("to%5B0%5D=11", {}, ["11"]),
    ("a=1&a=2&b=x%20y=z&bad&c=%E2%82%AC", {"a": "2", "b": "x y", "c": "\u20ac"}, []),
]
for query, values, to in table:
    got, recipients = {}, []
    for piece in query.split("&"):
        parts = piece.split("=")
        if len(parts) < 2:
            continue
        key, value = urllib.parse.unquote(parts[0], errors="strict"), urllib.parse.unquote(parts[1], errors="strict")
        if key.startswith("to["):
            recipients.append(value)
        else:
            got[key] = value
    assert got == values and recipients == to, (query, got, recipients)
PY

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all outside checks passed"

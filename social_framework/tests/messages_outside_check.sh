#!/bin/sh
# Messages, Graph posts and the alert stream seen from outside: python3 reads the messaging
# payloads the inbox sent (json, base64) and the Graph forms the activity posted (parse_qs), and
# curl reads the alerts service's event stream that the inbox stream parses.
# usage: messages_outside_check.sh UNIT_TEST_BINARY ONLINE_TEST_BINARY OSTRUM_TESTS_DIR
set -eu
unit=$1
online=$2
ostrum=$3
work=$(mktemp -d)
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
SOCIAL_FLOW_LOG_DIR="$work" "$online" --gtest_filter='MessagesOnline.SendsGoLastFirstAndFailuresAreMarked' \
  >"$work/online.txt" 2>&1 || { tail -40 "$work/online.txt"; exit 1; }
python3 - "$work/SendsGoLastFirstAndFailuresAreMarked.store.jsonl" <<'PY' || { echo "messaging payloads"; exit 1; }
import base64, json, sys, urllib.parse
bodies = {}
for line in open(sys.argv[1]):
    record = json.loads(line)
    if record["method"] != "POST" or not record["path"].startswith("/messages/inbox/"):
        continue
    form = urllib.parse.parse_qs(record["body"] + "&" + record["query"])
    payload = json.loads(form["payload"][0])
    assert set(payload) == {"from", "body", "game"}, payload
    bodies[record["path"]] = base64.b64decode(payload["body"]).decode()
assert bodies["/messages/inbox/facebook:fb2"] == "first body", bodies
assert bodies["/messages/inbox/gamecenter:gc9"] == "second body", bodies
PY
SOCIAL_FLOW_LOG_DIR="$work" "$unit" --gtest_filter='ActivityPosts.ActionsGoInOrderAndAFailedOneWaitsForTheNextSave' \
  >"$work/unit.txt" 2>&1 || { tail -40 "$work/unit.txt"; exit 1; }
python3 - "$work/ActionsGoInOrderAndAFailedOneWaitsForTheNextSave.graph.json" <<'PY' || { echo "graph forms"; exit 1; }
import json, sys, urllib.parse
posts = [p for p in json.load(open(sys.argv[1])) if p[0].startswith("/graph/")][-5:]
read = [(path, urllib.parse.parse_qs(body, keep_blank_values=True)) for path, body in posts]
path, form = read[0]
assert path == "/graph/me/achievements" and form["access_token"] == ["token"], read[0]
assert form["achievement"][0].endswith("public/ach:1"), form
path, form = read[1]
assert path == "/graph/me/scores" and form == {"score": ["1234"], "access_token": ["token"]}, read[1]
path, form = read[2]
assert path == "/graph/me/Racer:race" and form["track"][0].endswith("public/fail me"), read[2]
PY
# The alert stream as curl reads it: the data the stream parses.
"$ostrum/../../../zkwebtools/tests/make_pki.sh" "$work/pki" >/dev/null
mkfifo "$work/in"
python3 "$ostrum/online_service.py" "$work/pki" <"$work/in" >"$work/out" &
pid=$!
exec 3>"$work/in"
i=0
while [ ! -s "$work/out" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
port=$(python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readline())["tls"])' "$work/out")
printf '%s\n' 'alerts {"steps":[{"send":"event: message\ndata: {\"type\":\"message\",\"transport\":\"inbox\"}\n\n"}],"end":"close"}' >&3
sleep 0.3
curl -sS --max-time 10 --no-buffer --cacert "$work/pki/ca.pem" \
  "https://127.0.0.1:$port/vantis/alerts/me?content_type=event-stream&push_method=streaming" >"$work/stream.txt"
python3 - "$work/stream.txt" <<'PY' || { echo "alert stream: $(cat "$work/stream.txt")"; exit 1; }
import json, sys
data = [line[5:].strip() for line in open(sys.argv[1]) if line.startswith("data:")]
assert [json.loads(d) for d in data] == [{"type": "message", "transport": "inbox"}], data
PY
echo "messages checked"

#!/bin/sh
# The loopback online services as curl sees them: the configuration document and a locate answer
# over TLS verified against the test CA, fetched as the client fetches them.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT
"$here/../../../zkwebtools/tests/make_pki.sh" "$work/pki" >/dev/null
mkfifo "$work/in"
python3 "$here/online_service.py" "$work/pki" <"$work/in" >"$work/out" &
pid=$!
exec 3>"$work/in"
while [ ! -s "$work/out" ]; do sleep 0.1; done
port=$(python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readline())["tls"])' "$work/out")
echo "config {\"tessary\":\"https://127.0.0.1:$port\",\"status\":\"optional\"}" >&3
echo "locate auth auth.example:8443/base" >&3
sleep 0.3
document=$(curl -sS --fail --cacert "$work/pki/ca.pem" "https://127.0.0.1:$port/config/client%20id")
[ "$document" = "{\"tessary\":\"https://127.0.0.1:$port\",\"status\":\"optional\"}" ] || { echo "document: $document"; exit 1; }
answer=$(curl -sS --fail --cacert "$work/pki/ca.pem" "https://127.0.0.1:$port/locate?service=auth&client_id=c&credential=anonymous%3Ax")
[ "$answer" = "auth.example:8443/base" ] || { echo "locate: $answer"; exit 1; }
# The global device id service's four requests, built by hand from the service's table.
gdid="https://127.0.0.1:$port/gdid"
query="cid=client&source=Ostrum_1.1.2&device_type=ios&device_version=6.1&mac=0A%3A1B%3A02%3AFF%3A00%3A10"
for path in assign_global_id get_global_id; do
  answer=$(curl -sS --fail --cacert "$work/pki/ca.pem" -H "X-ZK-mimetype: json" "$gdid/$path?$query")
  [ "$answer" = '{"gdid":"GDID-TEST-1"}' ] || { echo "$path: $answer"; exit 1; }
done
echo 'gdid [{"status":404,"body":"gone"},{"body":"raw"}]' >&3
sleep 0.3
code=$(curl -s -o /dev/null -w '%{http_code}' --cacert "$work/pki/ca.pem" \
  "$gdid/update_device_id?cid=client&source=Ostrum_1.1.2&global_device_id=G1&device_type=ios&device_version=6.1")
[ "$code" = 404 ] || { echo "update_device_id: $code"; exit 1; }
answer=$(curl -sS --fail --cacert "$work/pki/ca.pem" \
  "$gdid/get_device_id?cid=client&source=Ostrum_1.1.2&device_type=ios&device_version=6.1&global_device_id=G1&device_id_type=HDIDFV")
[ "$answer" = "raw" ] || { echo "get_device_id: $answer"; exit 1; }
# The authentication service: a password grant built by hand from the service's table, then one
# GET and one POST of the account requests, as the service records them.
auth="https://127.0.0.1:$port"
answer=$(curl -sS --fail --cacert "$work/pki/ca.pem" \
  -d "client_id=client&username=anonymous%3Adevice&password=pw&grant_type=password&scope=storage&device_id=dev" \
  "$auth/authorize")
printf '%s' "$answer" | python3 -c 'import json,sys; a=json.load(sys.stdin); assert a["scope"]=="storage" and a["token_type"]=="bearer" and a["access_token"].startswith("AT-"), a' ||
  { echo "authorize: $answer"; exit 1; }
token=$(printf '%s' "$answer" | python3 -c 'import json,sys; print(json.load(sys.stdin)["access_token"])')
record=$(curl -sS --fail --cacert "$work/pki/ca.pem" "$auth/users/me?access_token=$token")
[ "$record" = '{"credentials": ["anonymous:device"]}' ] || { echo "users/me: $record"; exit 1; }
curl -sS --fail --cacert "$work/pki/ca.pem" -d "access_token=$token&model=m&carrier=N%2FA" "$auth/devices/mydevice" >/dev/null
echo authlog >&3
sleep 0.3
tail -n 1 "$work/out" | python3 -c '
import json, sys
log = json.load(sys.stdin)
assert [r["path"] for r in log] == ["/authorize", "/users/me", "/devices/mydevice"], log
assert log[1]["method"] == "GET" and log[1]["query"].startswith("access_token=AT-"), log[1]
assert log[2]["method"] == "POST" and log[2]["body"].endswith("&model=m&carrier=N%2FA"), log[2]' ||
  { echo "authentication log"; exit 1; }
# The storage and messaging services, built by hand from their tables: a data write, a
# conditional read, a profile written and read back (jq), an endpoint registration; python decodes
# the bodies as the service logged them.
curl -sS --fail --cacert "$work/pki/ca.pem" -d "access_token=$token&data=a%26b&visibility=public" \
  "$auth/data/me/my%20key" >/dev/null
etag=$(curl -sS --fail --cacert "$work/pki/ca.pem" -D - -o "$work/data" "$auth/data/me/my%20key?access_token=$token" |
  tr -d '\r' | sed -n 's/^ETag: //p')
[ "$(cat "$work/data")" = "a&b" ] && [ -n "$etag" ] || { echo "data read: $(cat "$work/data") $etag"; exit 1; }
code=$(curl -s -o /dev/null -w '%{http_code}' --cacert "$work/pki/ca.pem" -H "If-None-Match: $etag" \
  "$auth/data/me/my%20key?access_token=$token")
[ "$code" = 304 ] || { echo "conditional read: $code"; exit 1; }
code=$(curl -s -o /dev/null -w '%{http_code}' --cacert "$work/pki/ca.pem" -H 'If-Match: "stale"' \
  -d "access_token=$token&data=x" "$auth/data/me/my%20key")
[ "$code" = 412 ] || { echo "conditional write: $code"; exit 1; }
curl -sS --fail --cacert "$work/pki/ca.pem" --data-urlencode "object={\"xp\":5,\"_account_conflicted\":true}" \
  -d "access_token=$token" "$auth/profiles/me/myprofile" >/dev/null
curl -sS --fail --cacert "$work/pki/ca.pem" "$auth/profiles/me/myprofile?access_token=$token" >"$work/profile.json"
[ "$(jq -c '[.xp, ._account_conflicted, .credential]' "$work/profile.json")" = '[5,true,"anonymous:device"]' ] ||
  { echo "profile: $(cat "$work/profile.json")"; exit 1; }
curl -sS --fail --cacert "$work/pki/ca.pem" -d "access_token=$token" "$auth/transports/apns/endpoints/tok%3Aen" >/dev/null
curl -sS --fail --cacert "$work/pki/ca.pem" "$auth/transports/apns/endpoints?access_token=$token" >"$work/endpoints.json"
[ "$(jq -r '.[0].endpoint' "$work/endpoints.json")" = "tok:en" ] || { echo "endpoints: $(cat "$work/endpoints.json")"; exit 1; }
echo storelog >&3
sleep 0.3
tail -n 1 "$work/out" | python3 -c '
import json, sys, urllib.parse
log = json.load(sys.stdin)
write = log[0]
assert write["method"] == "POST" and write["path"] == "/data/me/my%20key", write
form = urllib.parse.parse_qs(write["body"])
assert form["data"] == ["a&b"] and form["visibility"] == ["public"], form
profile = [r for r in log if r["path"] == "/profiles/me/myprofile" and r["method"] == "POST"][0]
assert json.loads(urllib.parse.parse_qs(profile["body"])["object"][0]) == {"xp": 5, "_account_conflicted": True}
assert [r["path"] for r in log][-2:] == ["/transports/apns/endpoints/tok%3Aen", "/transports/apns/endpoints"], log' ||
  { echo "storage log"; exit 1; }
# The REST services, built by hand from their tables: a ranged asset GET, the HEAD's entity tag, a
# leaderboard post and its read, and the alert stream's framing read by the event rules' reader.
rest="https://127.0.0.1:$port"
echo "asset pack.zip 0123456789" >&3
sleep 0.3
piece=$(curl -sS --cacert "$work/pki/ca.pem" -o "$work/piece" -w '%{http_code}' -H "Range: bytes=2-5" \
  "$rest/lyrra/assets/client/pack.zip")
[ "$piece" = 206 ] && [ "$(cat "$work/piece")" = 2345 ] || { echo "ranged GET: $piece $(cat "$work/piece")"; exit 1; }
tag=$(curl -sS --cacert "$work/pki/ca.pem" -I "$rest/lyrra/assets/client/pack.zip" | tr -d '\r' | sed -n 's/^ETag: //p')
[ -n "$tag" ] || { echo "HEAD gave no ETag"; exit 1; }
code=$(curl -s -o /dev/null -w '%{http_code}' --cacert "$work/pki/ca.pem" -H "If-None-Match: $tag" \
  "$rest/lyrra/assets/client/pack.zip")
[ "$code" = 304 ] || { echo "If-None-Match: $code"; exit 1; }
curl -sS --fail --cacert "$work/pki/ca.pem" -d "access_token=$token&score=1200&display_name=Ann" \
  "$rest/dunmere/leaderboards/asc/weekly/me" >/dev/null
board=$(curl -sS --fail --cacert "$work/pki/ca.pem" "$rest/dunmere/leaderboards/asc/weekly?access_token=$token&limit=10")
[ "$board" = '[{"name": "anonymous:device", "score": 1200, "display_name": "Ann"}]' ] || { echo "board: $board"; exit 1; }
printf '%s\n' 'alerts {"steps":[{"send":"data: a\ndata: b\n\n: note\n\nevent: x\n\n"},{"send":"data: c\n\n"}],"end":"close"}' >&3
sleep 0.3
curl -sS -N --fail --cacert "$work/pki/ca.pem" "$rest/vantis/alerts/me?access_token=$token" >"$work/stream"
[ "$(python3 "$here/read_event_stream.py" <"$work/stream")" = '["a\nb", "c"]' ] ||
  { echo "alert stream: $(cat "$work/stream")"; exit 1; }
echo svclog >&3
sleep 0.3
tail -n 1 "$work/out" | python3 -c '
import json, sys
log = json.load(sys.stdin)
post = [r for r in log if r["method"] == "POST"][0]
assert post["path"] == "/dunmere/leaderboards/asc/weekly/me" and post["body"].endswith("&score=1200&display_name=Ann"), post
assert dict(log[0]["headers"])["Range"] == "bytes=2-5", log[0]' || { echo "service log"; exit 1; }
# The social service, built by hand from its tables: a connection post, a group created with extra
# parameters (the empty one a lone "&"), and a wall read after a post; parse_qsl decodes the
# recorded bodies and queries into the tables' pairs, in order.
social="$rest/maravel"
curl -sS --fail --cacert "$work/pki/ca.pem" \
  -d "access_token=$token&target_credential=facebook%3A123&required_approval=False" \
  "$social/accounts/me/connections/friend" >/dev/null
listed=$(curl -sS --fail --cacert "$work/pki/ca.pem" "$social/accounts/me/connections/friend?access_token=$token&game=mygame")
[ "$listed" = '[{"credential": "facebook:123"}]' ] || { echo "connections: $listed"; exit 1; }
group=$(curl -sS --fail --cacert "$work/pki/ca.pem" \
  -d "access_token=$token&name=Racers&category=fun&membership=open&type=clan&color=red&" "$social/groups")
printf '%s' "$group" | python3 -c 'import json,sys; g=json.load(sys.stdin); assert g["name"]=="Racers" and g["type"]=="clan", g' ||
  { echo "group: $group"; exit 1; }
curl -sS --fail --cacert "$work/pki/ca.pem" -d "access_token=$token&text=hello%20all&language=en" \
  "$social/groups/g1/wall" >/dev/null
wall=$(curl -sS --fail --cacert "$work/pki/ca.pem" "$social/groups/g1/wall?access_token=$token&sort_type=new")
printf '%s' "$wall" | python3 -c 'import json,sys; w=json.load(sys.stdin); assert [e["text"] for e in w]==["hello all"], w' ||
  { echo "wall: $wall"; exit 1; }
echo svclog >&3
sleep 0.3
tail -n 1 "$work/out" | python3 -c '
import json, sys, urllib.parse
log = [r for r in json.load(sys.stdin) if r["path"].startswith("/maravel/")]
params = [r["body"] if r["method"] == "POST" else r["query"] for r in log]
pairs = [urllib.parse.parse_qsl(p, keep_blank_values=True)[1:] for p in params]
assert pairs[0] == [("target_credential", "facebook:123"), ("required_approval", "False")], pairs[0]
assert pairs[2] == [("name", "Racers"), ("category", "fun"), ("membership", "open"), ("type", "clan"), ("color", "red")], pairs[2]
assert params[2].endswith("&color=red&"), params[2]
assert pairs[3] == [("text", "hello all"), ("language", "en")] and pairs[4] == [("sort_type", "new")], pairs
assert [r["path"] for r in log][3:] == ["/maravel/groups/g1/wall"] * 2, log' || { echo "social log"; exit 1; }
# The configuration service: the document valid at "now" with its "Etag", and 304 when the tag
# is sent back as "If-None-Match".
echo 'configs [{"etag":"\"t1\"","document":{"expiry":"2030-01-01 00:00:00Z","n":1}},{"etag":"\"t2\"","document":{"expiry":null,"n":2}}]' >&3
sleep 0.3
configs="https://127.0.0.1:$port/brisel/configs/users/me"
answer=$(curl -sS --fail --cacert "$work/pki/ca.pem" "$configs?profile_name=myprofile&clusters_space=default&now=2029-01-01%2000%3A00%3A00Z")
printf '%s' "$answer" | python3 -c 'import json,sys; assert json.load(sys.stdin)["n"] == 1' || { echo "configs: $answer"; exit 1; }
tag=$(curl -sS --fail -D - -o /dev/null --cacert "$work/pki/ca.pem" "$configs?now=2030-01-01%2000%3A02%3A30Z" |
  tr -d '\r' | sed -n 's/^[Ee][Tt]ag: //p')
[ "$tag" = '"t2"' ] || { echo "configs tag: $tag"; exit 1; }
code=$(curl -s -o /dev/null -w '%{http_code}' --cacert "$work/pki/ca.pem" -H "If-None-Match: $tag" \
  "$configs?now=2030-01-01%2000%3A02%3A30Z")
[ "$code" = 304 ] || { echo "configs If-None-Match: $code"; exit 1; }
# openssl accepts the service's certificate under the test CA and refuses it under the unrelated one.
# It sends nothing: a request line would be answered and the connection closed, which s_client may
# read as an unexpected end before its own close.
timeout 30 openssl s_client -connect "127.0.0.1:$port" -CAfile "$work/pki/ca.pem" -verify_return_error </dev/null \
  >/dev/null 2>&1 || { echo "s_client refused the test CA"; exit 1; }
if timeout 30 openssl s_client -connect "127.0.0.1:$port" -CAfile "$work/pki/otherca.pem" -verify_return_error \
  </dev/null >/dev/null 2>&1; then echo "s_client accepted the unrelated CA"; exit 1; fi
# Without the test CA the certificate is refused.
if curl -sS --fail "https://127.0.0.1:$port/config/x" >/dev/null 2>&1; then echo "unverified TLS accepted"; exit 1; fi
echo "outside check passed"

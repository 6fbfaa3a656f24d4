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
# Without the test CA the certificate is refused.
if curl -sS --fail "https://127.0.0.1:$port/config/x" >/dev/null 2>&1; then echo "unverified TLS accepted"; exit 1; fi
echo "outside check passed"

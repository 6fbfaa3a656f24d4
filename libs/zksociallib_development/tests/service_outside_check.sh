#!/usr/bin/env bash
# Checks the runner's test service and PKI from outside, before the runner's tables run: curl
# with the test CA shows the status and body of each path, openssl s_client trusts the server
# certificate's chain and refuses the unrelated CA's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
make_pki=$1
work=$(mktemp -d /tmp/zksociallib-service-check-XXXXXX)
trap 'exec 3>&- || true; rm -rf "$work"' EXIT
"$make_pki" "$work/pki"
coproc SERVICE { python3 "$here/runner_service.py" "$work/pki"; }
exec 3>&"${SERVICE[1]}"
read -r ports <&"${SERVICE[0]}"
port() { echo "$ports" | jq -r ".$1"; }
failures=0
check() {  # label, expected "status body", actual
  echo "$1: $3 (expected $2)"
  [ "$2" = "$3" ] || failures=$((failures + 1))
}
base="https://127.0.0.1:$(port server)"
get() { curl -sS --max-time 20 --cacert "$work/pki/ca.pem" -o "$work/body" -w '%{http_code}' "$@"; }
check "GET /ok" "200 ok body" "$(get "$base/ok") $(cat "$work/body")"
check "GET /missing" "404 not here" "$(get "$base/missing") $(cat "$work/body")"
check "GET /empty" "204 " "$(get "$base/empty") $(cat "$work/body")"
check "POST /echo" "200 a=1&b=2" "$(get -X POST --data 'a=1&b=2' "$base/echo") $(cat "$work/body")"
get "$base/hold" >"$work/held_status" &
held=$!
sleep 0.5
echo release >&3
read -r _ <&"${SERVICE[0]}"
wait "$held"
check "GET /hold after release" "200 held body" "$(cat "$work/held_status") $(cat "$work/body")"
for cert in server unrelated; do
  if timeout 30 openssl s_client -connect "127.0.0.1:$(port "$cert")" -verify_return_error \
       -CAfile "$work/pki/ca.pem" -verify_ip 127.0.0.1 </dev/null >/dev/null 2>&1; then got=pass; else got=fail; fi
  expected=fail
  [ "$cert" = server ] && expected=pass
  check "s_client $cert" "$expected" "$got"
done
echo log >&3
read -r log <&"${SERVICE[0]}"
check "requests recorded" "5" "$(echo "$log" | jq length)"
# The pictures: curl's bytes are the bytes the service wrote beside the PKI, which the picture
# fetch tests compare with what the routine filled.
for name in small wide 64k; do
  status=$(get "$base/pic/$name")
  check "GET /pic/$name" "200 $(sha256sum <"$work/pics/$name.png" | cut -d' ' -f1)" \
        "$status $(sha256sum <"$work/body" | cut -d' ' -f1)"
done
check "GET /to-file" "302 file:///etc/hostname" \
      "$(curl -sS --max-time 20 --cacert "$work/pki/ca.pem" -o /dev/null -w '%{http_code} %{redirect_url}' "$base/to-file")"
check "GET /big" "200 262144" "$(get "$base/big") $(stat -c %s "$work/body")"
exit $failures

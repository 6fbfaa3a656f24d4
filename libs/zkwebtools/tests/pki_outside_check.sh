#!/usr/bin/env bash
# Checks the test PKI and the test service from outside, before the library's own tables run:
# openssl s_client and curl must accept the listener of the server certificate and refuse the
# unrelated CA, the other host name and the expired certificate.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/zkwebtools-pki-check-XXXXXX)
trap 'exec 3>&-; rm -rf "$work"' EXIT
"$here/make_pki.sh" "$work/pki"
coproc SERVICE { python3 "$here/test_service.py" "$work/pki"; }
exec 3>&"${SERVICE[1]}"
read -r ports <&"${SERVICE[0]}"
port() { echo "$ports" | jq -r ".$1"; }
failures=0
for cert in server unrelated otherhost expired; do
  p=$(port "$cert")
  if timeout 30 openssl s_client -connect "127.0.0.1:$p" -verify_return_error -CAfile "$work/pki/ca.pem" \
       -verify_ip 127.0.0.1 </dev/null >/dev/null 2>&1; then s_client=pass; else s_client=fail; fi
  if timeout 30 curl -sS -o /dev/null --cacert "$work/pki/ca.pem" "https://127.0.0.1:$p/echo" 2>/dev/null; then
    curl_result=pass
  else
    curl_result=fail
  fi
  expected=fail
  [ "$cert" = server ] && expected=pass
  echo "$cert: s_client $s_client, curl $curl_result (expected $expected)"
  [ "$s_client" = "$expected" ] || failures=$((failures + 1))
  [ "$curl_result" = "$expected" ] || failures=$((failures + 1))
done
plain=$(curl -sS "http://127.0.0.1:$(port plain)/echo?a=1" | jq -r .query)
echo "plain echo query: $plain"
[ "$plain" = "a=1" ] || failures=$((failures + 1))
exit $failures

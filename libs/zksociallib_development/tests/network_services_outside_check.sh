#!/usr/bin/env bash
# Checks the Sina Weibo and Renren test services from outside, before the clients' tables run:
# curl with the test CA makes the calls of the services' tables by hand, and the Renren "sig" is
# made with md5sum; jq reads the answers, and validates a scripted Kakao answer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
make_pki=$1
work=$(mktemp -d /tmp/zksociallib-networks-check-XXXXXX)
trap 'exec 3>&- 4>&- || true; rm -rf "$work"' EXIT
"$make_pki" "$work/pki" >/dev/null 2>&1
token=outside-check-token
secret=outside-check-secret
coproc WEIBO { python3 "$here/weibo_service.py" "$work/pki" "$token"; }
exec 3>&"${WEIBO[1]}"
read -r weibo <&"${WEIBO[0]}"
coproc RENREN { python3 "$here/renren_service.py" "$work/pki" "$secret"; }
exec 4>&"${RENREN[1]}"
read -r renren <&"${RENREN[0]}"
failures=0
check() {  # label, expected, actual
  echo "$1: $3 (expected $2)"
  [ "$2" = "$3" ] || failures=$((failures + 1))
}
call() { curl -sS --max-time 20 --cacert "$work/pki/ca.pem" -o "$work/body" -w '%{http_code}' "$@"; }
wb="https://127.0.0.1:$(echo "$weibo" | jq -r .port)"
check "weibo token" "200 1001" "$(call -X POST --data 'code=good&client_id=k' "$wb/oauth2/access_token") $(jq -r .uid "$work/body")"
check "weibo users/show" "200 User5" "$(call "$wb/2/users/show.json?uid=5&access_token=$token") $(jq -r .name "$work/body")"
# jq reads numbers as doubles, so the exact id is read from the text.
check "weibo ids" "200 9007199254740993" "$(call "$wb/2/friendships/friends/ids.json?access_token=$token") $(grep -o '\[9007199254740993' "$work/body" | tr -d '[')"
check "weibo 401" "401 21327" "$(call "$wb/2/users/show.json?uid=401&access_token=$token") $(jq -r .error_code "$work/body")"
check "weibo without token" "401" "$(call "$wb/2/users/show.json?uid=5")"
# The multipart upload as curl sends it: the service's email parser reads the picture whole.
printf '\x89PNG\0\0\r\n--x' >"$work/pic.png"
check "weibo upload" "200 2" "$(call -F status=hi -F "access_token=$token" -F "pic=@$work/pic.png;type=image/png" "$wb/2/statuses/upload.json") $(jq -r .id "$work/body")"
echo log >&3
read -r weibo_log <&"${WEIBO[0]}"
check "weibo upload bytes" "$(sha256sum "$work/pic.png" | cut -c1-64) image/png" "$(echo "$weibo_log" | jq -r '.[-1].form | .pic + " " + .pic_type')"
rr="https://127.0.0.1:$(echo "$renren" | jq -r .port)"
fields="access_token=t call_id=1 format=JSON method=profile.getInfo uid=42 v=1.0"
sig=$(printf '%s' "$(echo "$fields" | tr ' ' '\n' | sort | tr -d '\n')$secret" | md5sum | cut -c1-32)
form=$(echo "$fields" | tr ' ' '&')
check "renren profile" "200 Zhao" "$(call --data "$form&sig=$sig" "$rr/restserver.do") $(jq -r .user_name "$work/body")"
check "renren wrong sig" "200 104" "$(call --data "$form&sig=0000" "$rr/restserver.do") $(jq -r .error_code "$work/body")"
echo '{"status": 0, "user_id": "77", "nickname": "Mina", "profile_image_url": ""}' >"$work/kakao_user.json"
check "kakao answer" "Mina" "$(jq -r .nickname "$work/kakao_user.json")"
exit "$failures"

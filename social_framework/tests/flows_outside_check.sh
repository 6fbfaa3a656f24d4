#!/bin/sh
# The main player's flows seen from outside: the online services' request logs read with jq show
# each flow's requests in order (a group's member pages, profile field reads), and no printed
# line carries a network token or an access token.
# usage: flows_outside_check.sh ONLINE_TEST_BINARY
set -eu
binary=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The binary's tests spend their time waiting on the loopback services: they run in shards side by
# side, each test's logs in files of its own name.
shards=8
shard=0
pids=""
while [ "$shard" -lt "$shards" ]; do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard SOCIAL_FLOW_LOG_DIR="$work" "$binary" \
    >"$work/output-$shard.txt" 2>&1 &
  pids="$pids $!"
  shard=$((shard + 1))
done
shard=0
failed=0
for pid in $pids; do
  wait "$pid" || { tail -40 "$work/output-$shard.txt"; failed=1; }
  shard=$((shard + 1))
done
[ "$failed" -eq 0 ] || exit 1
cat "$work"/output-*.txt >"$work/output.txt"
rm "$work"/output-*.txt

requests() { jq -r '.method + " " + .path' "$work/$1.requests.jsonl" | tr '\n' '|'; }
expect() {
  got=$(requests "$1")
  [ "$got" = "$2" ] || { echo "$1: requests were $got, expected $2"; exit 1; }
}
expect LogsInWithTheLastCandidateFirstAndKeepsTheDeviceForLast "POST /authorize|POST /authorize|GET /users/me|"
expect ARefusedLoginIsLoginCancelledWithTheCode "POST /authorize|"
expect LinksWhileLoggedOutWithoutTheServer ""
expect CancellingAHeldLoginLogsOutAndAnswersTheCancelledCall "POST /authorize|"
got=$(requests ALinkedFacebookAccountImportsItsProfileAndFriends)
case "$got" in
  *"POST /users/me/credentials|"*"POST /maravel/accounts/me/import/profile|POST /maravel/accounts/me/import/friends|") ;;
  *) echo "imports: $got"; exit 1 ;;
esac
# (The login, then the token of the "auth" scope that the credential list needs.)
# A group of 2^31 - 1 members: its member pages asked one after another, 101 at most, offsets rising
# by 100.
pages=$(jq -r 'select(.method == "GET" and .path == "/maravel/groups/gmax/members") | .query' \
  "$work/AHugeMemberCountPagesOnlyUpToTheCap.requests.jsonl" |
  awk '{ if (match($0, /offset=[0-9]+/)) print substr($0, RSTART + 7, RLENGTH - 7); else print 0 }' | tr '\n' ' ')
expected=$(seq 0 100 10000 | tr '\n' ' ')
[ "$pages" = "$expected" ] || { echo "group pages: $pages"; exit 1; }
# Field loads of one frame: one profile read per user, the first with the names joined by ",".
reads=$(jq -r 'select(.method == "GET" and (.path | startswith("/profiles/"))) | .path + " " + .query' \
  "$work/LoadsOfOneFrameReadEachUsersFieldsOnce.store.jsonl" |
  sed 's/access_token=[^&]*//' | tr '\n' '|')
case "$reads" in
  "/profiles/me/myprofile "*"include_fields=xp%2Clevel%2Cwins"*"|/profiles/facebook"*"fb9/myprofile "*"include_fields=xp"*"|") ;;
  *) echo "profile reads: $reads"; exit 1 ;;
esac
# The token went to the service as the password of the logins, and nowhere into a printed line.
jq -r '.body' "$work/LogsInWithTheLastCandidateFirstAndKeepsTheDeviceForLast.requests.jsonl" | grep -q 'password=NETSECRET-4' ||
  { echo "the login did not carry the network token as its password"; exit 1; }
if grep -l -e 'NETSECRET' -e 'AT-[0-9]' -e 'RT-[0-9]' "$work"/*.lines.txt "$work/output.txt"; then
  echo "a token was printed"
  exit 1
fi
echo "flows checked"

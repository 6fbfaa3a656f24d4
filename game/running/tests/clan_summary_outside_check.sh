#!/bin/sh
# The clan summary seen from outside: the storage service's request log, read with jq, shows one
# save of the player's profile whose object holds "_clan" with the summary's four members and
# keeps the profile's other members.
# usage: clan_summary_outside_check.sh PROFILE_ONLINE_TEST_BINARY
set -eu
binary=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
SOCIAL_FLOW_LOG_DIR="$work" "$binary" --gtest_filter='ClanPlayerOnline.*' >"$work/output.txt" 2>&1 ||
  { tail -40 "$work/output.txt"; exit 1; }
log="$work/TheClanSummaryIsSavedToTheStandardProfile.store.jsonl"
saves=$(jq -r 'select(.method == "POST" and .path == "/profiles/me/myprofile") | .body' "$log")
[ "$(printf '%s\n' "$saves" | grep -c .)" = 1 ] || { echo "profile saves: $saves"; exit 1; }
object=$(printf '%s' "$saves" |
  python3 -c 'import sys, urllib.parse; print(urllib.parse.parse_qs(sys.stdin.read().strip())["object"][0])')
clan=$(printf '%s' "$object" | jq -S -c '._clan')
[ "$clan" = '{"id":"c2","name":"Hawks","rank":1,"score":40.25}' ] || { echo "saved _clan: $clan"; exit 1; }
[ "$(printf '%s' "$object" | jq '.xp')" = 3 ] || { echo "the other members were not kept: $object"; exit 1; }
echo "clan summary checked"

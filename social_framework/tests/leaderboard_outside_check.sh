#!/bin/sh
# Leaderboards and events seen from outside: the leaderboard service's log read with jq shows each
# range request's path and query and each post's form, and python3's json reads back every
# tournament text that was sent (a quoted and a 300-character leaderboard name among them).
# usage: leaderboard_outside_check.sh ONLINE_TEST_BINARY
set -eu
binary=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
SOCIAL_FLOW_LOG_DIR="$work" "$binary" --gtest_filter='LeaderboardOnline.*' >"$work/output.txt" 2>&1 ||
  { tail -40 "$work/output.txt"; exit 1; }

# Range reads: method, path and query without the access token.
reads() {
  jq -r 'select(.path | startswith("/dunmere/")) |
         .method + " " + .path + "?" + (.query | gsub("access_token=[^&]*&?"; ""))' \
     "$work/$1.requests.jsonl" | tr '\n' '|'
}
expect() {
  got=$(reads "$1")
  [ "$got" = "$2" ] || { echo "$1: requests were $got, expected $2"; exit 1; }
}
expect RangesFromTheTopAreReusedForTheirLifetime \
  "GET /dunmere/leaderboards/desc/weekly?limit=10|GET /dunmere/leaderboards/desc/weekly?limit=20|GET /dunmere/leaderboards/desc/weekly?limit=10|"
expect EachKindAsksItsReadAndFriendsAlwaysTheFriendsRead \
  "GET /dunmere/leaderboards/asc/weekly/me?limit=5|GET /dunmere/leaderboards/asc/weekly/facebook%3Ax?limit=7|GET /dunmere/leaderboards/desc/weekly/me/friends?offset=3&limit=5|GET /dunmere/leaderboards/desc/weekly/me/friends?offset=0&limit=4|"
expect ARefusedCallEndsTheRangeFailed ""

# Score posts: their forms, read by python3.
python3 - "$work/ScoresArePostedWithTheirParameters.requests.jsonl" <<'PY'
import json, sys, urllib.parse
posts = []
for line in open(sys.argv[1]):
    record = json.loads(line)
    if record["method"] == "POST" and record["path"].startswith("/dunmere/leaderboards/"):
        form = urllib.parse.parse_qs(record["body"], keep_blank_values=True)
        posts.append((record["path"], {k: v[0] for k, v in form.items() if k != "access_token"}))
expected = [
    ("/dunmere/leaderboards/desc/weekly/me", {"score": "1500", "replace_score_if": "higher", "car": "blue",
                                              "expiration_duration": "3600"}),
    ("/dunmere/leaderboards/asc/weekly/me", {"score": "20", "replace_score_if": "lower"}),
    ("/dunmere/leaderboards/desc/weekly/me", {"score": "7", "replace_score_if": "always"}),
]
got = sorted(posts, key=lambda p: p[1]["score"])
for path, want in sorted(expected, key=lambda p: p[1]["score"]):
    match = [form for p, form in got if p == path and all(form.get(k) == v for k, v in want.items())]
    if len(match) != 1:
        sys.exit("post %s %s not found in %s" % (path, want, posts))
if len(posts) != 3:
    sys.exit("posts: %s" % posts)
PY

# Every tournament text sent parses as JSON and gives back the name and order written.
python3 - "$work"/*.requests.jsonl <<'PY'
import json, sys, urllib.parse
name = 'we"ekly' + "w" * 300
seen = 0
for path in sys.argv[1:]:
    for line in open(path):
        record = json.loads(line)
        if record["method"] != "POST" or not record["path"].startswith("/maravel/events"):
            continue
        form = urllib.parse.parse_qs(record["body"], keep_blank_values=True)
        for key in ("tournament", "leaderboard"):
            for text in form.get(key, []):
                if not text:
                    continue
                value = json.loads(text)
                board = value["leaderboard"] if key == "tournament" else value
                if board["name"] != name or board["order"] != "desc":
                    sys.exit("%s: %r" % (key, text))
                seen += 1
if seen < 2:
    sys.exit("tournament texts seen: %d" % seen)
PY
echo "leaderboards checked"

#!/usr/bin/env bash
# Runs the Twitter and VK tests and greps everything they print for the test tokens, secrets and
# verifiers and for address queries that would carry them: none may appear.
set -euo pipefail
tests=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$tests" --gtest_filter='Twitter*:Vk*' >"$out" 2>&1
if grep -E 'access_token=|oauth_token=|oauth_verifier=|oauth_token_secret|tok&en|"as"|=rs\b' "$out" \
   | grep -v '^\[' ; then
  echo "a secret reached the output" >&2
  exit 1
fi
grep -q 'PASSED' "$out"

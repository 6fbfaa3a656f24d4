#!/usr/bin/env bash
# Runs the Twitter and VK tests and greps everything they print for the test tokens, secrets and
# verifiers and for address queries that would carry them: none may appear. The same for the Sina
# Weibo, Renren and Kakao tests (their sign-ins through the browser included) and their test
# tokens and secrets.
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
"$tests" --gtest_filter='SinaWeibo*:Renren*:Kakao*' >"$out" 2>&1
if grep -E 'access_token=|weibo-test-token|weibo-test-secret|renren-test-token|renren-test-secret|rr-browser-token|kakao-test-access-token' "$out" \
   | grep -v '^\[' ; then
  echo "a Sina Weibo, Renren or Kakao secret reached the output" >&2
  exit 1
fi
grep -q 'PASSED' "$out"

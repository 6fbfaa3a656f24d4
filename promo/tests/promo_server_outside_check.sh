#!/usr/bin/env bash
# The promotion test server checked from outside before the tables use it: a query encrypted by
# `openssl enc` is decrypted by the server as sent, curl gets the redirect's final URL, a page's
# validation value is the md5sum of the token and the key, and the answer fixtures are JSON.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
key_hex=4b33795433357421  # "K3yT35t!"
cat > "$work/script.json" <<'JSON'
{"/redir/": [{"body": "https://final.example/a"}],
 "/redir/ads/splashscreen_view.php": [{"body": "var CntntVldtnIdntfr = \"%VALIDATION%\";"}],
 "/redir/rewards.php": [{"body": "{\"items\": [{\"amount\": \"5\"}, {\"amount\": 10}]}"}]}
JSON
python3 "$here/promo_server.py" --ports "$work/ports.json" --script "$work/script.json" --log "$work/log.jsonl" \
  --key "$key_hex" &
server=$!
for _ in $(seq 100); do [ -f "$work/ports.json" ] && break; sleep 0.1; done
port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["plain"])' "$work/ports.json")

query='from=QXNP&op=IPHO&game=QXNP&tk=abc'
data=$(printf '%s' "$query" | openssl enc -des-ecb -provider legacy -provider default -nosalt -K "$key_hex" | base64 -w0)
answer=$(curl -sS "http://127.0.0.1:$port/redir/?data=$data&enc=2&pp=1")
[ "$answer" = "https://final.example/a" ] || { echo "redirect answered '$answer'"; exit 1; }
decrypted=$(python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readline())["query"])' "$work/log.jsonl")
[ "$decrypted" = "$query" ] || { echo "the server decrypted '$decrypted'"; exit 1; }

page=$(curl -sS "http://127.0.0.1:$port/redir/ads/splashscreen_view.php?data=$data&enc=2&xpn_rev=1")
expected=$(printf '%s' 'abcK3yT35t!' | md5sum | cut -c1-32)
[ "$page" = "var CntntVldtnIdntfr = \"$expected\";" ] || { echo "page '$page' expected $expected"; exit 1; }

curl -sS "http://127.0.0.1:$port/redir/rewards.php" | python3 -c 'import json,sys; d=json.load(sys.stdin); assert sum(int(i["amount"]) for i in d["items"]) == 15'
echo "promotion test server checked from outside"

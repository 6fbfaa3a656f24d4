#!/bin/sh
# The remote level loader against outside tools: socat plays the level editor (a client on the
# editor link's port), the file host's workstation (a client on the file host's port answering the
# catalogue request with an empty catalogue) and the editor's file service (a server answering the
# level request with a hand-written reply); ss shows the game's ports bound to 127.0.0.1 only.
# Every port is a free one the system picks (the game is told them by its settings and says the
# ones it listens on), so another game or check on the machine never meets this one.
# The game must receive the level and race it.
# usage: remote_level_check.sh GAME LEVEL_FIXTURE_TOOL
game=$1
fixture=$2
for tool in socat ss python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool missing"; exit 77; }
done
work=$(mktemp -d)
# The game's settings and caches stay in the check's own folder.
export XDG_DATA_HOME="$work/xdg_data" XDG_CACHE_HOME="$work/xdg_cache"
pids=""
# Ends a process started here and everything below it (socat runs its commands through a shell
# of a child of its own), deepest first.
kill_tree() {
  for child in $(pgrep -P "$1"); do kill_tree "$child"; done
  kill "$1" 2>/dev/null
}
finish() {
  for pid in $pids; do kill_tree "$pid"; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "FAIL: $1"
  echo "--- game log"; tail -n 40 "$work/game.log"
  exit 1
}
# Polls a condition once a tenth of a second, for at most 60 s.
wait_for() {
  i=0
  while ! sh -c "$1"; do
    i=$((i + 1))
    [ $i -gt 600 ] && fail "$2"
    sleep 0.1
  done
}

"$fixture" "$work/data" >/dev/null || fail "the fixture data could not be written"
# The reply, byte by byte: length and type 1, no companion files, then the level's name and bytes.
python3 - "$work/data/data/levels/qf_track.borlet" "$work/reply.bin" <<'PY' || fail "no reply written"
import struct, sys
level = open(sys.argv[1], "rb").read()
name = b"qf_remote.borlet"
payload = struct.pack("<I", 0) + struct.pack("<I", len(name)) + name + struct.pack("<I", len(level)) + level
open(sys.argv[2], "wb").write(struct.pack("<II", len(payload), 1) + payload)
PY
# An empty catalogue: length 4, type 164, no folders.
printf '\004\000\000\000\244\000\000\000\000\000\000\000' > "$work/catalogue.bin"

# The file service listens on a port of the system's choosing; ss tells which.
socat -T 60 TCP-LISTEN:0,bind=127.0.0.1 \
  SYSTEM:"head -c 8 >/dev/null; cat $work/reply.bin; exec sleep 5" &
servicepid=$!
pids="$pids $servicepid"
wait_for "ss -ltnpH | grep -q 'pid=$servicepid,'" "the file service does not listen"
service=$(ss -ltnpH | grep "pid=$servicepid," | awk '{print $4}' | sed 's/.*://' | head -n 1)
KOVO_LOG_LEVEL=${KOVO_LOG_LEVEL:-debug} "$game" --headless --frames 100000 --resources "$work/data" --remote-level \
  --setting editor_link_port=0 --setting file_host_port=0 --setting editor_file_service_port="$service" \
  >"$work/game.log" 2>&1 &
gamepid=$!
pids="$pids $gamepid"

# The port a log line names last: "PATTERN<port>".
port_in_log() {
  grep -o "$1[0-9]*" "$work/game.log" | tail -n 1 | sed "s/.*[^0-9]//"
}
wait_for "grep -q 'editor link: listening on 127.0.0.1:[0-9]' '$work/game.log'" "the loader does not listen"
editor=$(port_in_log 'editor link: listening on 127.0.0.1:')
wait_for "ss -ltnH 'sport = :$editor' | grep -q ." "the loader does not listen on $editor"
# Every listening socket on the loader's ports is bound to the loopback address.
ss -ltnH "sport = :$editor" | awk '{print $4}' | grep -v '^127\.0\.0\.1:' && fail "$editor is reachable from outside"
socat TCP:127.0.0.1:"$editor" SYSTEM:"exec sleep 120" &
pids="$pids $!"
wait_for "grep -q 'remote level: the file host listens on port [0-9]' '$work/game.log'" \
  "the editor connected, but the file host does not listen"
host=$(port_in_log 'remote level: the file host listens on port ')
wait_for "ss -ltnH 'sport = :$host' | grep -q ." "the file host does not listen on $host"
ss -ltnH "sport = :$host" | awk '{print $4}' | grep -v '^127\.0\.0\.1:' && fail "$host is reachable from outside"
socat TCP:127.0.0.1:"$host" SYSTEM:"head -c 8 >/dev/null; cat $work/catalogue.bin; exec sleep 120" &
pids="$pids $!"
wait_for "grep -q 'remote level: received qf_remote.borlet' '$work/game.log'" "the served level was not received"
wait_for "grep -q 'gameplay: sub-state 1 -> 2' '$work/game.log'" "the received level did not race"
kill -0 "$gamepid" 2>/dev/null || fail "the game ended"
echo "PASS: the level served by socat on 127.0.0.1:$service was received and raced; $editor and $host on 127.0.0.1 only"

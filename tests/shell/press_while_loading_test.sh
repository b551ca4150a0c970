#!/bin/sh
# A press while the program's entry still loads the program's library (at login that takes seconds):
# the entry holds the lock and the socket already, so the client sends its request there and waits
# for that program's answer; it starts no program of its own. The library here is a pipe nobody
# writes, so the load waits as long as the test needs. The request is one for the window, which the
# entry reads and keeps for the program (it answers the recording toggle itself).
# Usage: press_while_loading_test.sh <entry> <client> <its library's file name>
entry=$1
client=$2
library=$3
work=$(mktemp -d)
entry_pid=
client_pid=
cleanup() {
  [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null
  [ -n "$entry_pid" ] && kill "$entry_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$*"
  exit 1
}
# Polls `$1` until it holds, for at most 20 s.
until_true() {
  tries=0
  until eval "$1"; do
    tries=$((tries + 1))
    [ "$tries" -lt 400 ] || return 1
    sleep 0.05
  done
}

command -v ss >/dev/null || fail "ss (iproute2) is needed to see the socket's queue"
mkdir -m 700 "$work/runtime" "$work/loading" "$work/bin"
cp "$entry" "$work/loading/ferrowhistle"
mkfifo "$work/loading/$library"
# The program the client would start were none running: it only leaves a mark.
cp "$client" "$work/bin/ferrowhistle-ctl"
printf '#!/bin/sh\ntouch "%s"\n' "$work/started-another" >"$work/bin/ferrowhistle"
chmod +x "$work/bin/ferrowhistle"
export HOME="$work" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"

"$work/loading/ferrowhistle" --background >"$work/entry.out" 2>&1 &
entry_pid=$!
until_true 'socket=$(ls "$work"/runtime/*.instance 2>/dev/null) && [ -S "$socket" ]' ||
  fail "the entry opened no socket before loading its library: $(cat "$work/entry.out")"
"$work/bin/ferrowhistle-ctl" --show >"$work/client.out" 2>&1 &
client_pid=$!
# The request waits in the program that is loading, taken from its socket by its entry.
until_true '[ "$(ss -xH state connected src "$socket" | wc -l)" -ge 1 ]' ||
  fail "the press did not reach the loading program's socket: $(cat "$work/client.out")"
[ ! -e "$work/started-another" ] || fail "the client started a second program"
kill -0 "$client_pid" 2>/dev/null || fail "the client did not wait for the program: $(cat "$work/client.out")"
kill -0 "$entry_pid" 2>/dev/null || fail "the entry ended: $(cat "$work/entry.out")"
exit 0

#!/bin/sh
# A start with no display, or one the program cannot reach or that never answers (not even after
# completing the connection's handshake), ends with a sentence on stderr and status 1 within the
# display's deadline, never with an abort or a wait for ever; and a second launch meanwhile is not
# kept out by the first.
# Usage: start_without_display_test.sh <entry>
entry=$1
here=$(dirname "$0")
work=$(mktemp -d)
listener=
handshake=
silent_wayland=
trap '[ -n "$listener" ] && kill "$listener"; [ -n "$handshake" ] && kill "$handshake"
  [ -n "$silent_wayland" ] && kill "$silent_wayland"; rm -rf "$work"' EXIT
fail() {
  echo "$*"
  exit 1
}
# The home the program starts with; its runtime folder holds the one-instance lock.
home=$work
mkdir -m 700 "$work/runtime"

# A display socket that takes connections and never answers.
python3 -c 'import signal, socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1] + ".part")
s.listen(8)
import os; os.rename(sys.argv[1] + ".part", sys.argv[1])
signal.pause()' "$work/silent" &
listener=$!
until [ -S "$work/silent" ]; do
  kill -0 "$listener" 2>/dev/null || fail "the silent display did not start"
  sleep 0.01
done

# start <environment...>: the program started so, its stderr and stdout on stdout.
start() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE HOME="$home" \
    XDG_RUNTIME_DIR="$home/runtime" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" \
    XDG_CONFIG_HOME="$home/config" "$@" "$entry" 2>&1
}

# expect_sentence <sentence> <environment...>: the program started so says exactly that on stderr.
expect_sentence() {
  sentence=$1
  shift
  said=$(start "$@")
  status=$?
  [ "$status" -eq 1 ] || fail "started with $*: status $status: $said"
  printf '%s\n' "$said" | grep -qxF "$sentence" || fail "started with $*: said: $said"
}

expect_sentence "Ferrowhistle needs a desktop to show its window, and it was started without one (neither \
WAYLAND_DISPLAY nor DISPLAY is set)."
expect_sentence "Ferrowhistle cannot reach the Wayland display $work/absent, so it cannot show its window." \
  WAYLAND_DISPLAY="$work/absent"
# The Wayland display that never answers has its 10 s while the X displays below have theirs: the
# test waits out each deadline, mostly idle. From a home of its own, so that its one-instance lock
# keeps neither launch from the other.
mkdir -p -m 700 "$work/wayland/runtime"
(
  home=$work/wayland
  expect_sentence "The Wayland display $work/silent did not answer within 10 s, so Ferrowhistle cannot show its window." \
    WAYLAND_DISPLAY="$work/silent" QT_QPA_PLATFORM=wayland
) >"$work/wayland.out" 2>&1 &
silent_wayland=$!

# An X display that completes the connection's handshake and then answers nothing. The first launch
# holds the one-instance lock while it asks; a second one meanwhile waits for it to end rather than
# hearing that Ferrowhistle runs but does not answer, and then says the same for itself.
python3 "$here/handshake_only_x_display.py" "$work/handshake" &
handshake=$!
until [ -s "$work/handshake" ]; do
  kill -0 "$handshake" 2>/dev/null || fail "the display that only shakes hands did not start"
  sleep 0.01
done
silent_display=$(cat "$work/handshake")
silent_x="The X display $silent_display did not answer within 10 s, so Ferrowhistle cannot show its window."
(
  said=$(start DISPLAY="$silent_display")
  printf '%s\n%s\n' "$?" "$said" >"$work/first.out.part"
  mv "$work/first.out.part" "$work/first.out"
) &
first=$!
lock=
until [ -n "$lock" ] && ! flock -n "$lock" true; do
  kill -0 "$first" 2>/dev/null || fail "the first launch ended before it held the lock: $(cat "$work/first.out")"
  lock=$(ls "$work"/runtime/*.instance.lock 2>/dev/null)
  sleep 0.01
done
expect_sentence "$silent_x" DISPLAY="$silent_display"
wait "$first"
[ "$(head -n 1 "$work/first.out")" = 1 ] || fail "the first launch: $(cat "$work/first.out")"
tail -n +2 "$work/first.out" | grep -qxF "$silent_x" || fail "the first launch said: $(cat "$work/first.out")"
wait "$silent_wayland" || fail "$(cat "$work/wayland.out")"
silent_wayland=

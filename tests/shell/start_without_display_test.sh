#!/bin/sh
# A start with no display, or one the program cannot reach or that never answers, ends with a
# sentence on stderr and status 1 within the display's deadline, never with an abort or a wait
# for ever.
# Usage: start_without_display_test.sh <entry>
entry=$1
work=$(mktemp -d)
listener=
trap '[ -n "$listener" ] && kill "$listener"; rm -rf "$work"' EXIT
fail() {
  echo "$*"
  exit 1
}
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

# expect_sentence <sentence> <environment...>: the program started so says exactly that on stderr.
expect_sentence() {
  sentence=$1
  shift
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE HOME="$work" \
    XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" \
    XDG_CONFIG_HOME="$work/config" "$@" "$entry" 2>&1)
  status=$?
  [ "$status" -eq 1 ] || fail "started with $*: status $status: $said"
  printf '%s\n' "$said" | grep -qxF "$sentence" || fail "started with $*: said: $said"
}

expect_sentence "Ferrowhistle needs a desktop to show its window, and it was started without one (neither \
WAYLAND_DISPLAY nor DISPLAY is set)."
expect_sentence "Ferrowhistle cannot reach the Wayland display $work/absent, so it cannot show its window." \
  WAYLAND_DISPLAY="$work/absent"
expect_sentence "The Wayland display $work/silent did not answer within 10 s, so Ferrowhistle cannot show its window." \
  WAYLAND_DISPLAY="$work/silent" QT_QPA_PLATFORM=wayland

#!/bin/sh
# A start that is going to end (a display that completes its handshake and then answers nothing,
# root with the web view's sandbox on, no desktop at all) never tells a press "Recording started.":
# every client waiting on it, pressed during the start or starting the program itself, hears the
# program's own sentence with status 1, and the program ends with that sentence.
# Usage: start_that_ends_test.sh <entry> <client beside it>
entry=$1
client=$2
here=$(dirname "$0")
work=$(mktemp -d)
handshake=
trap '[ -n "$handshake" ] && kill "$handshake"; rm -rf "$work"' EXIT
fail() {
  echo "$*"
  exit 1
}

# in_home <name> <command...>: the command with a home of its own (its one-instance lock and socket
# apart from every other case's) and no desktop but what the case gives.
in_home() {
  home=$work/$1
  shift
  mkdir -p -m 700 "$home/runtime"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE -u QTWEBENGINE_DISABLE_SANDBOX \
    -u QTWEBENGINE_CHROMIUM_FLAGS HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_DATA_HOME="$home/data" \
    XDG_STATE_HOME="$home/state" XDG_CONFIG_HOME="$home/config" "$@"
}

# until_locked <name> <pid>: waits until the program started in that home holds its lock.
until_locked() {
  lock=
  until [ -n "$lock" ] && ! flock -n "$lock" true; do
    kill -0 "$2" 2>/dev/null || fail "$1: the program ended before it held its lock: $(cat "$work/$1.program")"
    lock=$(ls "$work/$1"/runtime/*.instance.lock 2>/dev/null)
    sleep 0.01
  done
}

# expect_told <case> <sentence> <client's output file> <status>: the client said exactly the
# sentence on stderr, nothing on stdout, with status 1.
expect_told() {
  [ "$4" -eq 1 ] || fail "$1: the client's status $4: $(cat "$3.out" "$3.err")"
  [ ! -s "$3.out" ] || fail "$1: the client said: $(cat "$3.out")"
  [ "$(cat "$3.err")" = "$2" ] || fail "$1: the client said on stderr: $(cat "$3.err")"
}

# press_during <case> <sentence> <environment...>: the program started so, pressed (the recording
# toggle and the window) while it starts; both clients and the program say the sentence.
press_during() {
  name=$1
  sentence=$2
  shift 2
  in_home "$name" env "$@" "$entry" --background >"$work/$name.program" 2>&1 &
  program=$!
  until_locked "$name" "$program"
  clients=
  for request in --toggle-recording --show; do
    (
      in_home "$name" env "$@" "$client" "$request" >"$work/$name$request.out" 2>"$work/$name$request.err"
      echo $? >"$work/$name$request.status"
    ) &
    clients="$clients $!"
  done
  wait "$program"
  status=$?
  for pid in $clients; do wait "$pid"; done
  [ "$status" -eq 1 ] || fail "$name: the program's status $status: $(cat "$work/$name.program")"
  grep -qxF "$sentence" "$work/$name.program" || fail "$name: the program said: $(cat "$work/$name.program")"
  for request in --toggle-recording --show; do
    expect_told "$name $request" "$sentence" "$work/$name$request" "$(cat "$work/$name$request.status")"
  done
}

# An X display that completes the connection's handshake and then answers nothing.
python3 "$here/handshake_only_x_display.py" "$work/handshake" &
handshake=$!
until [ -s "$work/handshake" ]; do
  kill -0 "$handshake" 2>/dev/null || fail "the display that only shakes hands did not start"
  sleep 0.01
done
silent_display=$(cat "$work/handshake")
press_during silent-display \
  "The X display $silent_display did not answer within 10 s, so Ferrowhistle cannot show its window." \
  DISPLAY="$silent_display" QTWEBENGINE_DISABLE_SANDBOX=1

if [ "$(id -u)" -eq 0 ]; then
  press_during root "Ferrowhistle cannot start as root: its web view does not run as root with its sandbox on. \
Start Ferrowhistle as your own user, or set QTWEBENGINE_DISABLE_SANDBOX=1 to run it without that sandbox." \
    QT_QPA_PLATFORM=offscreen
else
  echo "not root: the start as root is not tried"
fi

# With no desktop, a client that starts the program itself hears why it cannot run, for every
# request.
no_desktop="Ferrowhistle needs a desktop to show its window, and it was started without one (neither \
WAYLAND_DISPLAY nor DISPLAY is set)."
for request in --show --quick-recall --toggle-recording; do
  in_home "no-desktop$request" env QTWEBENGINE_DISABLE_SANDBOX=1 "$client" "$request" \
    >"$work/no-desktop$request.out" 2>"$work/no-desktop$request.err"
  expect_told "no desktop, $request" "$no_desktop" "$work/no-desktop$request" $?
done
exit 0

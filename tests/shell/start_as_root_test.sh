#!/bin/sh
# Started as root with the web view's sandbox on, the web view would end the program without a word:
# the program says why and ends with status 1 first. Runs only where the suite runs as root.
# Usage: start_as_root_test.sh <entry> <Xvfb>
entry=$1
xvfb=$2
[ "$(id -u)" -eq 0 ] || {
  echo "not root: nothing to try"
  exit 77
}
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server"; rm -rf "$work"' EXIT
fail() {
  echo "$*"
  exit 1
}
mkdir -m 700 "$work/runtime"

# A display of its own: the first free number from a random start.
number=$(($$ % 400 + 300))
while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
"$xvfb" ":$number" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
tries=0
until [ -S "/tmp/.X11-unix/X$number" ]; do
  tries=$((tries + 1))
  [ "$tries" -lt 400 ] && kill -0 "$server" 2>/dev/null || fail "the virtual display did not start"
  sleep 0.05
done

said=$(env -u QTWEBENGINE_DISABLE_SANDBOX -u QTWEBENGINE_CHROMIUM_FLAGS -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  -u XDG_SESSION_TYPE DISPLAY=":$number" HOME="$work" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data" \
  XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config" timeout 120 "$entry" --background 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "status $status: $said"
printf '%s\n' "$said" | grep -q "^Ferrowhistle cannot start as root: its web view does not run as root" ||
  fail "said: $said"
grep -q "Ferrowhistle cannot start as root" "$work"/state/ferrowhistle/logs/*.log || fail "the log does not say why"
exit 0

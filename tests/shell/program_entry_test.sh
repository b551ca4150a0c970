#!/bin/sh
# The program is a small entry that loads the program's library into its own process. Run through
# a link, as from bin: `--version`, the updater's start check, is answered once the library from
# beside the entry itself has loaded, with everything it links; any other start loads it too and
# runs the program, here an action with no program running, its OpenMP runtime having read the
# passive waiting policy the entry set (no spinning at all).
# Usage: program_entry_test.sh <entry> <its version line> <its library's file name>
entry=$1
version_line=$2
library=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$entry" "$work/ferrowhistle"
fail() {
  echo "$*"
  exit 1
}
# What the loader initialised in the run that wrote $1.<pid>.
initialised() { sed -n 's/.*calling init: //p' "$1".*; }
beside=$(dirname "$(readlink -f "$entry")")/$library

said=$(LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/version" "$work/ferrowhistle" --version) || fail "--version failed"
[ "$said" = "$version_line" ] || fail "--version said \"$said\", not \"$version_line\""
initialised "$work/version" | grep -qxF "$beside" || fail "--version did not load the program's library from $beside"

mkdir -m 700 "$work/runtime"
said=$(env -u OMP_WAIT_POLICY HOME="$work" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data" \
  XDG_STATE_HOME="$work/state" OMP_DISPLAY_ENV=verbose LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/action" \
  "$work/ferrowhistle" --toggle-recording 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "--toggle-recording ended with $status: $said"
case "$said" in
  *"Ferrowhistle is not running."*) ;;
  *) fail "--toggle-recording said: $said" ;;
esac
initialised "$work/action" | grep -qxF "$beside" || fail "the program's library was not loaded from $beside"
case "$said" in
  *"GOMP_SPINCOUNT = '0'"*) ;;
  *) fail "the OpenMP runtime did not read the passive waiting policy: $said" ;;
esac

# A pipe or a folder where an update keeps its record beside the program's folder: the entry does
# not wait on it or read it, and the start goes on.
mkdir "$work/lib"
cp "$entry" "$work/lib/ferrowhistle"
ln -s "$beside" "$work/lib/$library"
for kind in pipe folder; do
  rm -rf "$work/.lib-exchange"
  if [ "$kind" = pipe ]; then mkfifo "$work/.lib-exchange"; else mkdir "$work/.lib-exchange"; fi
  said=$(HOME="$work" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" \
    timeout 60 "$work/lib/ferrowhistle" --toggle-recording 2>&1)
  status=$?
  [ "$status" -eq 1 ] || fail "with a $kind at the update's record, --toggle-recording ended with $status: $said"
  case "$said" in
    *"Ferrowhistle is not running."*) ;;
    *) fail "with a $kind at the update's record, --toggle-recording said: $said" ;;
  esac
done

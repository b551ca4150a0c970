#!/bin/sh
# The program is a small entry that loads the program's library into its own process. Run through
# a link, as from bin: `--version` is answered by the entry alone, the loader mapping only the C and
# C++ runtime (never the program's library, Qt or the speech libraries); any other start loads the
# library from beside the entry itself and runs the program, here an action with no program running,
# its OpenMP runtime having read the passive waiting policy the entry set (no spinning at all).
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

said=$(LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/version" "$work/ferrowhistle" --version) || fail "--version failed"
[ "$said" = "$version_line" ] || fail "--version said \"$said\", not \"$version_line\""
loaded=$(initialised "$work/version")
[ -n "$loaded" ] || fail "the loader's record of --version lists nothing"
for object in $loaded; do
  case "${object##*/}" in
    libc.so.* | libm.so.* | libstdc++.so.* | libgcc_s.so.* | ld-linux-*.so.*) ;;
    *) fail "--version loaded $object" ;;
  esac
done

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
beside=$(dirname "$(readlink -f "$entry")")/$library
initialised "$work/action" | grep -qxF "$beside" || fail "the program's library was not loaded from $beside"
case "$said" in
  *"GOMP_SPINCOUNT = '0'"*) ;;
  *) fail "the OpenMP runtime did not read the passive waiting policy: $said" ;;
esac

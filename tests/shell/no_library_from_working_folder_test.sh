#!/bin/sh
# No built program searches the folder it is started from for its libraries: no library search path
# of a program, library or test the build made (RPATH or RUNPATH) has an empty or a relative entry,
# which the loader reads as that folder; and the program started from a folder that holds a library
# under the name of each one it needs loads none of them.
# Usage: no_library_from_working_folder_test.sh <build folder> <entry> <its library> <the stand-in
#        library> <the entry's version line>
build=$1
entry=$2
library=$3
stand_in=$4
version_line=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "$*"
  exit 1
}

# Each ELF file of the build with its search paths.
find "$build" -type f \( -perm -u+x -o -name '*.so' -o -name '*.so.*' \) -not -path '*/CMakeFiles/*' \
  -not -path '*/node_modules/*' >"$work/files"
checked=0
bad=
while IFS= read -r file; do
  [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  checked=$((checked + 1))
  for paths in $(readelf -d "$file" 2>/dev/null | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]$/[\2]/p'); do
    # An empty entry: at either end, or two separators together.
    case "$paths" in
      "[]" | "[:"* | *":]" | *"::"*) bad="$bad
$file: $paths"; continue ;;
    esac
    for one in $(printf '%s\n' "$paths" | tr -d '[]' | tr ':' ' '); do
      case "$one" in
        /* | '$ORIGIN'*) ;;
        *) bad="$bad
$file: $paths" ;;
      esac
    done
  done
done <"$work/files"
[ "$checked" -gt 0 ] || fail "no built program found under $build"
[ -z "$bad" ] || fail "a search path with an empty or a relative entry:$bad"

# The stand-in under the name of every library the entry and its library need, the C library and
# the loader among them.
mkdir "$work/folder"
for name in $(readelf -d "$entry" "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p' | sort -u); do
  cp "$stand_in" "$work/folder/$name"
done
[ -e "$work/folder/libsoxr.so.0" ] || fail "the program's library does not need libsoxr.so.0 any more: $(ls "$work/folder")"
said=$(cd "$work/folder" && env -u LD_LIBRARY_PATH FW_TEST_LOADED_MARK="$work/loaded" "$entry" --version 2>&1)
status=$?
[ ! -e "$work/loaded" ] || fail "the program loaded a library from the folder it was started from"
[ "$status" -eq 0 ] && [ "$said" = "$version_line" ] || fail "--version from that folder: status $status: $said"
exit 0

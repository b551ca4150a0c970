#!/usr/bin/env bash
# Benchmarks only: whisper.cpp's own command-line tools from Debian unstable (whisper-cli, the floor the
# take benchmark compares with, and whisper-quantize), unpacked beside the private prefix in a prefix
# of their own, with the newer libraries they need (FFmpeg 9, libllama and what those pull in).
# They run with the main prefix's loader and libc; the program's own binaries never see this prefix,
# so nothing here changes what `make test` or the program loads.
# Prints nothing on success; `scripts/sid-tools.sh --print-run` prints the command prefix that runs
# a tool (the loader and its library path).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base="$root/.deps/sid"
prefix="$root/.deps/sid-tools"
stamp="$prefix/.complete"
loader="$base/usr/lib64/ld-linux-x86-64.so.2"
library_path="$prefix/usr/lib/x86_64-linux-gnu:$base/usr/lib/x86_64-linux-gnu"
if [[ "${1:-}" == "--print-run" ]]; then
  echo "$loader --library-path $library_path"
  exit 0
fi
packages=(whisper.cpp-tools libavcodec63 libavformat63 libavutil61 libswresample7 libllama0)
# Already in the main prefix (unstable's libc and runtime, whisper and ggml).
in_base=" libc6 libgcc-s1 libstdc++6 libgomp1 libggml0 libwhisper1 "

[[ -x "$loader" ]] || bash "$root/scripts/sid-prefix.sh"
if [[ -f "$stamp" && "$(cat "$stamp")" == "${packages[*]}" ]]; then
  exit 0
fi

work="$root/.deps/sid-tools-apt"
rm -rf "$prefix" "$work"
mkdir -p "$prefix"
source "$root/scripts/sid-apt.sh"
sid_apt_setup "$work" sid-tools
(cd "$work/debs" && apt-get "${apt_opts[@]}" download "${packages[@]}" >/dev/null)

# A dependency comes from unstable when the system lacks it or has an older version than required
# (unstable's "t64" names carry the system's library under the name without the suffix).
missing_dependencies() {
  local have
  have=$(for deb in "$work/debs"/*.deb; do dpkg-deb -f "$deb" Package; done | sort -u)
  for deb in "$work/debs"/*.deb; do dpkg-deb -f "$deb" Depends; done | tr ',' '\n' |
    sed 's/|.*//; s/^ *//; s/ *$//; s/[()]//g' | sort -u |
    while read -r name op version; do
      [[ -n "$name" && "$in_base" != *" $name "* ]] || continue
      grep -qx "$name" <<<"$have" && continue
      installed=$(dpkg-query -W -f='${Version}' "${name%t64}" 2>/dev/null || true)
      if [[ -z "$installed" ]] || { [[ -n "$version" ]] && ! dpkg --compare-versions "$installed" "$op" "$version"; }; then
        echo "$name"
      fi
    done | sort -u
}
for _ in 1 2 3 4 5 6; do
  mapfile -t more < <(missing_dependencies)
  [[ ${#more[@]} -gt 0 ]] || break
  (cd "$work/debs" && apt-get "${apt_opts[@]}" download "${more[@]}" >/dev/null)
done
for deb in "$work/debs"/*.deb; do dpkg -x "$deb" "$prefix"; done
rm -rf "$work"
if ! error=$("$loader" --library-path "$library_path" "$prefix/usr/bin/whisper-cli" --version 2>&1); then
  echo "sid-tools: whisper-cli does not start: $error" >&2
  exit 1
fi
echo "${packages[*]}" > "$stamp"

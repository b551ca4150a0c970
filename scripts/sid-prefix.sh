#!/usr/bin/env bash
# Builds the private prefix with whisper.cpp, ggml (CPU and Vulkan back ends) and RNNoise from Debian unstable's binary
# packages. Their binaries need a newer glibc than Debian 12's, so the prefix carries unstable's
# libc too; only binaries that link whisper use it (through their own loader and DT_RPATH).
# The system's apt state and libc are never touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix="$root/.deps/sid"
stamp="$prefix/.complete"
# The Vulkan back end is ggml's GPU road on Linux; it needs the system's Vulkan loader (libvulkan1)
# and a driver (mesa-vulkan-drivers), both in apt-packages.txt.
packages=(libwhisper1 libwhisper-dev libggml0 libggml-dev libggml0-backend-vulkan librnnoise0 librnnoise-dev
          libc6 libstdc++6 libgcc-s1 libgomp1)

if [[ -f "$stamp" && "$(cat "$stamp")" == "${packages[*]}" ]]; then
  exit 0
fi

work="$root/.deps/sid-apt"
rm -rf "$prefix" "$work"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/debs" "$prefix"
mirror=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*debian\)\/\?$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
if [[ -z "$mirror" ]]; then
  mirror=$(sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\)[[:space:]]\+bookworm[[:space:]].*/\2/p' /etc/apt/sources.list 2>/dev/null | head -n 1)
fi
[[ -n "$mirror" ]] || { echo "sid-prefix: cannot find the Debian mirror in the system's sources" >&2; exit 1; }
echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror sid main" > "$work/sources.list"
apt_opts=(-o Dir::Etc::sourcelist="$work/sources.list" -o Dir::Etc::sourceparts=/dev/null
          -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o APT::Get::List-Cleanup=0)
apt-get "${apt_opts[@]}" update -qq
(cd "$work/debs" && chmod 777 . && apt-get "${apt_opts[@]}" download "${packages[@]}" >/dev/null)
for deb in "$work/debs"/*.deb; do dpkg -x "$deb" "$prefix"; done
rm -rf "$work"
echo "${packages[*]}" > "$stamp"

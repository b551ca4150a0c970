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
mkdir -p "$prefix"
source "$root/scripts/sid-apt.sh"
sid_apt_setup "$work" sid-prefix
(cd "$work/debs" && apt-get "${apt_opts[@]}" download "${packages[@]}" >/dev/null)
for deb in "$work/debs"/*.deb; do dpkg -x "$deb" "$prefix"; done
rm -rf "$work"
echo "${packages[*]}" > "$stamp"

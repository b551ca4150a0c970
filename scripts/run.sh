#!/usr/bin/env bash
# Starts the application; without a display it starts a virtual one.
set -euo pipefail
build=${1:-build}
app="$build/src/shell/ferrowhistle"
# Chromium's sandbox refuses to run as root (containers, CI machines): the webview runs without it.
if [[ $(id -u) -eq 0 ]]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$app" "${@:2}"
fi
exec "$app" "${@:2}"

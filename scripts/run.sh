#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application. Without a
# display (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM) it builds, says so
# and stops: a window nobody can see is no start.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
no_display=''
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  no_display="There is no display (DISPLAY and WAYLAND_DISPLAY are unset), so Sorvane's window cannot open. Run scripts/run.sh in a desktop session, or set QT_QPA_PLATFORM=offscreen for the command-line modes (\"scripts/run.sh --recovery-qa ...\")."
  echo "$no_display Building only." >&2
fi
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
if [ -n "$no_display" ]; then
  echo "Built. $no_display" >&2
  exit 1
fi
exec "${SORVANE_BUILD_DIR:-$root/build}/Sorvane.app/Contents/MacOS/Sorvane" "$@"

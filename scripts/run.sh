#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application. Where its
# window could not be seen (no DISPLAY or WAYLAND_DISPLAY, or a QT_QPA_PLATFORM
# that draws nowhere, such as offscreen) and no command-line mode is named, it
# builds, says so and stops: a window nobody can see is no start.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode=''
for argument in "$@"; do
  case "$argument" in --*-qa) mode=$argument ;; esac
done
unseen=''
modes="set QT_QPA_PLATFORM=offscreen and name a command-line mode (\"scripts/run.sh --recovery-qa ...\")"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  unseen="There is no display (DISPLAY and WAYLAND_DISPLAY are unset), so Sorvane's window cannot open. Run scripts/run.sh in a desktop session, or $modes."
elif [ -z "$mode" ]; then
  case "${QT_QPA_PLATFORM:-}" in
    offscreen*|minimal*)
      unseen="QT_QPA_PLATFORM=$QT_QPA_PLATFORM draws Sorvane's window where nobody can see it, and no command-line mode is named. Run scripts/run.sh in a desktop session without QT_QPA_PLATFORM, or name a mode (\"scripts/run.sh --recovery-qa ...\")." ;;
  esac
fi
[ -z "$unseen" ] || echo "$unseen Building only." >&2
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
if [ -n "$unseen" ]; then
  echo "Built. $unseen" >&2
  exit 1
fi
exec "${SORVANE_BUILD_DIR:-$root/build}/Sorvane.app/Contents/MacOS/Sorvane" "$@"

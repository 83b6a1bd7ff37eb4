#!/bin/bash
# Runs a command as root under a kernel of its own, with this machine's / as
# its root: User-mode Linux where it runs on this processor, else Debian's own
# kernel under QEMU. Inside such a guest already, runs the command there.
#   vm-run.sh [--memory SIZE] [--] <command> [arguments...]
# $SORVANE_VM=qemu skips User-mode Linux. Exits 77, with both reasons, only
# where neither can run here.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --memory) options+=("$1" "$2"); shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: vm-run.sh [--memory SIZE] [--] <command> [arguments...]" >&2; exit 64; }
[ -n "${SORVANE_IN_VM:-}" ] && [ "$(id -u)" -eq 0 ] && exec "$@"
if [ "${SORVANE_VM:-}" != qemu ]; then
  "$here/uml-run.sh" "${options[@]}" -- "$@"
  status=$?
  [ "$status" -eq 77 ] || exit "$status"
  echo "Trying Debian's own kernel under QEMU instead."
fi
exec "$here/qemu-run.sh" "${options[@]}" -- "$@"

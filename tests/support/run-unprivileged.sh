#!/bin/sh
# Runs a test program as the unprivileged user "nobody" when started as root, and
# as it is otherwise: folder permissions do not stop root, so the failure paths
# that need an unreadable or unwritable folder are only exercised this way.
if [ "$(id -u)" -ne 0 ]; then
  exec "$@"
fi
if ! command -v setpriv >/dev/null 2>&1; then
  echo "setpriv (util-linux) is missing: cannot drop to an unprivileged user" >&2
  exit 77
fi
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
chown nobody:nogroup "$scratch"
TMPDIR="$scratch" setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"

#!/bin/sh
# Runs a test program as the unprivileged user "nobody" when started as root, and
# as it is otherwise: folder permissions do not stop root, so the failure paths
# that need an unreadable or unwritable folder are only exercised this way.
# $SORVANE_UNPRIVILEGED_UID names another user (and group) by number instead,
# one that need not name an account.
if [ "$(id -u)" -ne 0 ]; then
  exec "$@"
fi
if ! command -v setpriv >/dev/null 2>&1; then
  echo "setpriv (util-linux) is missing: cannot drop to an unprivileged user" >&2
  exit 77
fi
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
chmod 0755 "$scratch"
program="$1"
shift
user="${SORVANE_UNPRIVILEGED_UID:-nobody}"
group="${SORVANE_UNPRIVILEGED_UID:-nogroup}"
run() { setpriv --reuid="$user" --regid="$group" --clear-groups -- "$@"; }
# A build folder that nobody may enter (under root's home, say): run a copy.
if ! run test -x "$program"; then
  cp "$program" "$scratch/test-program" || exit 1
  chmod 0755 "$scratch/test-program"
  program="$scratch/test-program"
fi
mkdir "$scratch/tmp" && chown "$user:$group" "$scratch/tmp" || exit 1
cd "$scratch/tmp" || exit 1
TMPDIR="$scratch/tmp" run "$program" "$@"

#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest. Fails
# also when the run left anything behind: an entry of Sorvane's (sorvane-*,
# Sorvane*) in the temporary folder the run gets for itself, or Sorvane's
# traces in the real home (compared with a listing taken just before the run,
# so what was there already does not count). Other processes' files in the
# machine's shared /tmp are none of its business.
# With SORVANE_STRICT_SKIPS=1 (CI, where the whole install list is installed)
# it fails also when a test skipped for anything but root or a place this
# machine cannot give (tests/support/skip-check.py), and lists those skips.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "${SORVANE_BUILD_DIR:-$root/build}"

export LC_ALL=C
home=${HOME:-}
# Names only: a temporary folder's own entries, and new entries at the top of
# the home and its standard folders (~/.cache or ~/.uml appearing, say).
watched_tops=("$home" "$home/.config" "$home/.local" "$home/.local/share" "$home/.local/state" "$home/.cache")
# Every file with its size and time: where Sorvane and its tests could write.
watched_trees=("$home/.config/Sorvane" "$home/.local/share/Sorvane" "$home/.cache/Sorvane" "$home/.uml"
  "$home/.local/share/Trash" "$home/Library" "$home/Applications" "$home/.config/systemd/user"
  "$home/.config/glib-2.0" "$home/.config/dconf")
# The run's own temporary folder: every test's TMPDIR lies in it, so what the
# suite leaves there is its own. Searchable by all, as tests dropped to the
# user "nobody" make their folders below it.
suite_tmp=$(mktemp -d "${TMPDIR:-/tmp}/sorvane-tests.XXXXXXXX")
chmod 0755 "$suite_tmp"
traces=$(mktemp -d)
cleanup() {
  chmod -R u+rwx -- "$suite_tmp" 2>/dev/null
  rm -rf -- "$suite_tmp" "$traces"
}
trap cleanup EXIT
snapshot() {
  local dir
  find "$suite_tmp" -mindepth 1 -maxdepth 1 -iname 'sorvane*' -printf 'left in the temporary folder: %f\n'
  if [ -n "$home" ]; then
    for dir in "${watched_tops[@]}"; do
      [ -d "$dir" ] && find "$dir" -mindepth 1 -maxdepth 1 -printf 'new in the home: %p\n'
    done
    for dir in "${watched_trees[@]}"; do
      [ -e "$dir" ] && find "$dir" -printf 'written in the home: %p (%y, %s bytes, %T@)\n'
    done
  fi
  return 0
}
snapshot 2>/dev/null | sort -u >"$traces/before"

status=0
# The skipped tests' own output, whole, holds their reasons.
report=()
[ -z "${SORVANE_STRICT_SKIPS:-}" ] ||
  report=(--output-junit "$traces/ctest.xml" --test-output-size-passed 65536 --test-output-truncation middle)
TMPDIR="$suite_tmp" QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" ${report[@]+"${report[@]}"} "$@" ||
  status=$?
if [ -n "${SORVANE_STRICT_SKIPS:-}" ]; then
  python3 "$root/tests/support/skip-check.py" "$traces/ctest.xml" || { [ "$status" -ne 0 ] || status=1; }
fi

snapshot 2>/dev/null | sort -u >"$traces/after"
comm -13 "$traces/before" "$traces/after" >"$traces/left"
if [ -s "$traces/left" ]; then
  echo "FAIL: the tests left traces outside their own temporary folders:" >&2
  cat "$traces/left" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"

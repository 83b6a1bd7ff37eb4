#!/bin/bash
# Checks guest-job.sh without booting a guest: the job names the folders under
# this machine's /tmp that the command needs (its folder, the paths it names,
# this checkout), for the guest to show at their own paths over its own /tmp;
# and a driver the guest could not load is named only where the failed
# command asked for it.
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
checkout="$(cd "$here/../../.." && pwd)"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Under /tmp itself, whatever TMPDIR says: that is where a checkout hides.
outer=$(mktemp -d /tmp/sorvane-guest-job-test.XXXXXXXX) || exit 1
trap 'rm -rf -- "$outer"' EXIT
mkdir -p "$outer/build/tests" "$outer/elsewhere"

# The places a job names, NUL-separated, one per line here.
places() {
  (cd "$1" && shift && TMPDIR="$outer" && . "$here/guest-job.sh" && guest_job_start "$@" &&
    tr '\0' '\n' <"$job/places" && trap - EXIT && rm -rf -- "$job")
}
expected=("$outer")
case "$checkout" in /tmp/?*) top=${checkout#/tmp/}; expected+=("/tmp/${top%%/*}") ;; esac
mapfile -t got < <(places "$outer/build/tests" /bin/true --flag "$outer/elsewhere/x" /tmp/../etc relative/path)
mapfile -t want < <(printf '%s\n' "${expected[@]}" | sort -u)
[ "${got[*]}" = "${want[*]}" ] || fail "the job named ${got[*]:-nothing} under /tmp, not ${want[*]}"
mapfile -t got < <(places / /bin/true /usr/bin/env)
case "$checkout" in
  /tmp/?*) ;;
  *) [ ${#got[@]} -eq 0 ] || fail "a job outside /tmp named ${got[*]}" ;;
esac

# The guest's record of drivers it could not load, and what the command said.
wanted() {
  local job="$outer/job-$1"
  mkdir -p "$job"
  printf '%s\n' exfat nls_iso8859_1 >"$job/modules.missing"
  printf 'modprobe: FATAL: Module %s not found in directory /lib/modules\n' exfat nls_iso8859_1 >"$job/modules.log"
  printf '%s\n' "$2" >"$job/output"
  printf '%s\n' "$3" >"$job/kernel.log"
  (. "$here/guest-job.sh" && guest_job_wanted_drivers "the guest" 2>&1)
}
# case | the command's output | the kernel's messages | drivers to be named
cases=(
  "unrelated|cd: /tmp/x/build/tests/acceptance: No such file or directory||"
  "exfat-mount|mount: /mnt/card: unknown filesystem type 'exfat'.||exfat"
  "charset|mount failed|FAT-fs (loop0): IO charset iso8859-1 not found|nls_iso8859_1"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name output kernel drivers <<<"$row"
  said=$(wanted "$name" "$output" "$kernel")
  if [ -z "$drivers" ]; then
    [ -z "$said" ] || fail "$name: drivers named where the command did not ask for them: $said"
  else
    case "$said" in
      *"could not load, which the command asked for: $drivers"*"Module $drivers not found"*) ;;
      *) fail "$name: $drivers was not named: ${said:-nothing}" ;;
    esac
  fi
done

[ "$failures" -eq 0 ] && echo "PASS guest-job.sh"
exit $((failures > 0))

# Sourced by uml-run.sh and qemu-run.sh: the job folder that carries a command
# into a guest booted on this machine's / (vm-init.sh runs it there as root)
# and its output and exit status back.

# Makes the job folder $job (removed on exit unless $SORVANE_VM_KEEP is set)
# and writes the command into it: the caller's environment, its folder and the
# command line given. The guest has a /tmp of its own; the folders under this
# machine's /tmp that hold the caller's folder, a path the command names or
# this checkout go into $job/places, for the guest to show at their own paths.
guest_job_start() {
  job=$(mktemp -d "${TMPDIR:-/tmp}/sorvane-vm.XXXXXXXX")
  chmod 0700 "$job"
  trap '[ -n "${SORVANE_VM_KEEP:-}" ] || rm -rf -- "$job"' EXIT
  trap 'exit 130' INT TERM
  {
    echo '#!/bin/bash'
    # The caller's environment, less what belongs to this machine's session.
    export -p | grep -Ev '^declare -x (HOME|TMPDIR|XDG_[A-Z_]*|DISPLAY|WAYLAND_DISPLAY|DBUS_SESSION_BUS_ADDRESS|SSH_AUTH_SOCK|OLDPWD|PWD|SHLVL|_)='
    # The command runs as root there: root's programs (losetup, mkfs.fat) too,
    # which an ordinary user's PATH lacks.
    echo 'export PATH="/usr/local/sbin:/usr/sbin:/sbin:$PATH"'
    printf 'cd %q || exit 125\n' "$PWD"
    printf 'exec'; printf ' %q' "$@"; printf '\n'
  } > "$job/command"
  chmod 0700 "$job/command"
  local place top checkout
  checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
  for place in "$PWD" "$checkout" "$@"; do
    case "$place" in
      /tmp/?*) top=${place#/tmp/}; top=${top%%/*}; case "$top" in ''|.|..) ;; *) printf '/tmp/%s\0' "$top" ;; esac ;;
    esac
  done | sort -zu >"$job/places"
}

# Once the guest has ended (with status $2): prints the command's output and
# exits with its status. A guest that ended before the command did, or a
# command that skipped (77) where it has all it needs, has failed.
guest_job_finish() {
  local guest=$1 ended=$2 status
  cat "$job/output" 2>/dev/null || true
  if [ ! -s "$job/status" ]; then
    echo "$guest ended (status $ended) before the command finished; its console:" >&2
    tail -n 40 "$job/console" >&2
    exit 1
  fi
  status=$(cat "$job/status")
  if [ "$status" -eq 77 ]; then
    echo "FAIL: the command skipped inside $guest, which has all it needs" >&2
    exit 1
  fi
  [ "$status" -eq 0 ] || guest_job_wanted_drivers "$guest"
  exit "$status"
}

# Of the drivers the guest could not load (Debian's User-mode Linux has no
# exFAT, say), names those that the failed command's output or the guest
# kernel's messages name: a driver nothing asked for did not fail the job.
guest_job_wanted_drivers() {
  local guest=$1 module word wanted=()
  [ -s "$job/modules.missing" ] || return 0
  while IFS= read -r module; do
    # A character set's driver is named by its character set (nls_iso8859_1: iso8859-1).
    word=$module
    case "$module" in nls_*) word=${module#nls_}; word=${word//_/-} ;; esac
    if cat "$job/output" "$job/kernel.log" 2>/dev/null | grep -qw -- "$word"; then
      wanted+=("$module")
    fi
  done <"$job/modules.missing"
  [ ${#wanted[@]} -gt 0 ] || return 0
  echo "Drivers $guest could not load, which the command asked for: ${wanted[*]}" >&2
  for module in "${wanted[@]}"; do grep -w -- "$module" "$job/modules.log" >&2; done
  return 0
}

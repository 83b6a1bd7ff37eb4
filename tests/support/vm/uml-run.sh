#!/bin/bash
# Runs a command as root inside User-mode Linux: a real Linux kernel with its
# own block, loop and FAT drivers, started as an ordinary process, with this
# machine's / as its root file system (hostfs), so the build tree lies at the
# same path inside. The command's output and exit status come back here.
#   uml-run.sh [--memory SIZE] [--] <command> [arguments...]
# Inside, /run, /tmp, /dev/shm, HOME and TMPDIR are the guest's own tmpfs, so
# the run never touches this machine's application state; the build tree (under
# /tmp too: guest-job.sh names its folder to the guest) and whatever the
# command writes outside those lands on this machine. Exits 77 with the
# reason where this machine cannot boot it; a command that skips (77) inside,
# where root, loop devices and the FAT driver are all there, has failed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
memory=1G
while [ $# -gt 0 ]; do
  case "$1" in
    --memory) memory=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: uml-run.sh [--memory SIZE] [--] <command> [arguments...]" >&2; exit 64; }

skip() { echo "SKIPPED: $*"; exit 77; }
kernel=/usr/bin/linux.uml
[ -x "$kernel" ] || skip "User-mode Linux is not installed (Debian package user-mode-linux)"
modules=$(ls -d /usr/lib/uml/modules/*/ 2>/dev/null | head -n 1)
[ -n "$modules" ] || skip "the User-mode Linux modules are missing"
[ -x /usr/sbin/modprobe ] || skip "modprobe is not installed (Debian package kmod)"

# The job folder carries the command in and its status out; the guest sees it
# through hostfs.
. "$here/guest-job.sh"
guest_job_start "$@"

# The guest's memory is a file in TMPDIR, and the kernel keeps its run folder
# (.uml) in HOME: both in the job folder. Its console goes to a log shown only
# when the guest itself fails.
set +e
HOME="$job" TMPDIR="$job" timeout --kill-after=10 "${SORVANE_UML_TIMEOUT:-900}" "$kernel" \
  mem="$memory" root=/dev/root rootfstype=hostfs rootflags=/ rw quiet \
  con=null con0=null,fd:1 init="$here/vm-init.sh" \
  sorvane_job="$job" sorvane_modules="${modules%/}" </dev/null >"$job/console" 2>&1
kernel_status=$?
set -e
if [ ! -s "$job/status" ] && [ ! -e "$job/output" ] && grep -q 'ptrace set fp regs failed' "$job/console"; then
  # The guest's first process died before it ran anything of ours: this
  # User-mode Linux cannot hand the host's floating-point state back to its
  # processes (its kernel predates the larger register state of newer
  # processors, such as AMX).
  skip "User-mode Linux cannot run processes on this machine's processor and kernel ($(uname -r)): \"$(grep -m1 'ptrace set fp regs failed' "$job/console")\""
fi
guest_job_finish "User-mode Linux" "$kernel_status"

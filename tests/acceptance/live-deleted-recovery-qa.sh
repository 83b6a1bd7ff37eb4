#!/bin/sh
# Runs "--live-deleted-recovery-qa" on a fresh FAT32 image on a loop device,
# mounted by the kernel's FAT driver, through the privileged helper. Exits 77 (skipped) with the
# reason where the machine or the build cannot run it.
#   live-deleted-recovery-qa.sh <Sorvane executable> <helper fixture>
# The helper fixture starts the real daemon as root on a temporary socket with
# the application as its one allowed client, and runs the mode against it; the
# card is mounted under the daemon's "/mnt", where removable media go.
# The Reader serves only a root-owned application, as an installation is: the
# mode runs a root-owned copy of the bundle in a root-owned work folder (the
# build tree may be an ordinary user's, as the guest sees it through hostfs).
# First the same copy, owned by another user, must be refused with the
# message of the program refusal.
set -eu
app=$1 fixture=$2
here=$(cd "$(dirname "$0")" && pwd)
mounter="$here/../support/recovery/fuse-image.sh"
bundle=$(cd "$(dirname "$app")/../.." && pwd)

skip() { echo "SKIPPED: $*"; exit 77; }

# The drive is read only through the privileged helper daemon.
[ -x "$bundle/Contents/Library/LaunchServices/app.sorvane.KeldrithV5" ] || skip "helper daemon not available (no $bundle/Contents/Library/LaunchServices/app.sorvane.KeldrithV5 in this build)"
[ -x "$fixture" ] || skip "helper fixture not built"
[ "$(id -u)" -eq 0 ] || skip "the helper daemon is started by hand only as root"
command -v mkfs.fat >/dev/null || skip "mkfs.fat is not installed"

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
chmod 0755 "$work"
copy="$work/Sorvane.app"
cp -R -- "$bundle" "$copy"
chown -R 0:0 -- "$copy"
chmod -R go-w -- "$copy"
app="$copy/Contents/MacOS/$(basename "$app")"
helper="$copy/Contents/Library/LaunchServices/app.sorvane.KeldrithV5"
mkdir -p "$work/out"
mkfs.fat -F 32 -s 1 -S 512 -n LIVEQA -C "$work/card.img" 40000 >/dev/null
set +e
device=$(sh "$mounter" mount-kernel "$work/card.img" "$work/mnt/LIVEQA" 2>"$work/mount.err")
status=$?
set -e
[ $status -eq 77 ] && skip "$(cat "$work/mount.err")"
[ $status -eq 0 ] || { cat "$work/mount.err" >&2; exit 1; }
trap 'sh "$mounter" unmount "$work/mnt/LIVEQA" "$device"; rm -rf --one-file-system -- "$work"' EXIT

live() {
  "$fixture" --daemon "$helper" --allow "$app" --system-root "$work" -- "$app" --live-deleted-recovery-qa --source "$work/mnt/LIVEQA" --destination "$work/out"
}

# A copy the Reader does not serve: owned by "nobody", as a build is by its user.
chown 65534 -- "$app"
set +e
live >"$work/refused.log" 2>&1
status=$?
set -e
chown 0 -- "$app"
refused=$(cat "$work/refused.log")
case "$refused" in
*"The Recovery Reader serves only the installed Sorvane"*"it runs from $copy."*) ;;
*) echo "FAIL: a copy not owned by root was not told that the Recovery Reader serves only the installed Sorvane (status $status):" >&2
   echo "$refused" >&2
   exit 1 ;;
esac
case "$refused" in
*"did not respond"*|*"systemctl restart"*) echo "FAIL: the refusal of the program was told as a Reader that did not respond: $refused" >&2; exit 1 ;;
esac
[ $status -ne 0 ] || { echo "FAIL: the refused copy exited 0" >&2; exit 1; }
echo "PASS a copy not owned by root is told that the Recovery Reader serves only the installed Sorvane"

set +e
live
status=$?
set -e
exit $status

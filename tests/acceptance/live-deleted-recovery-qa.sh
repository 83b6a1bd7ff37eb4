#!/bin/sh
# Runs "--live-deleted-recovery-qa" on a fresh FAT32 image on a loop device,
# mounted by the kernel's FAT driver, through the privileged helper. Exits 77 (skipped) with the
# reason where the machine or the build cannot run it.
#   live-deleted-recovery-qa.sh <Sorvane executable> <work folder> <helper fixture>
# The helper fixture starts the real daemon as root on a temporary socket with
# the application as its one allowed client, and runs the mode against it; the
# card is mounted under the daemon's "/mnt", where removable media go.
set -eu
app=$1 work=$2 fixture=$3
here=$(cd "$(dirname "$0")" && pwd)
mounter="$here/../support/recovery/fuse-image.sh"
bundle=$(cd "$(dirname "$app")/../.." && pwd)

skip() { echo "SKIPPED: $*"; exit 77; }

# The drive is read only through the privileged helper daemon.
helper="$bundle/Contents/Library/LaunchServices/app.sorvane.KeldrithV5"
[ -x "$helper" ] || skip "helper daemon not available (no $helper in this build)"
[ -x "$fixture" ] || skip "helper fixture not built"
[ "$(id -u)" -eq 0 ] || skip "the helper daemon is started by hand only as root"
command -v mkfs.fat >/dev/null || skip "mkfs.fat is not installed"

rm -rf "$work"
mkdir -p "$work/out"
mkfs.fat -F 32 -s 1 -S 512 -n LIVEQA -C "$work/card.img" 40000 >/dev/null
set +e
device=$(sh "$mounter" mount-kernel "$work/card.img" "$work/mnt/LIVEQA" 2>"$work/mount.err")
status=$?
set -e
[ $status -eq 77 ] && skip "$(cat "$work/mount.err")"
[ $status -eq 0 ] || { cat "$work/mount.err" >&2; exit 1; }
trap 'sh "$mounter" unmount "$work/mnt/LIVEQA" "$device"' EXIT

set +e
"$fixture" --daemon "$helper" --allow "$app" --system-root "$work" -- "$app" --live-deleted-recovery-qa --source "$work/mnt/LIVEQA" --destination "$work/out"
status=$?
set -e
exit $status

#!/bin/sh
# Stands a FAT32 or exFAT image in for a card: the image on a loop device,
# mounted through FUSE with the device as the mount's source.
#   fuse-image.sh mount <image> <mount-point>      prints the loop device
#   fuse-image.sh mount-kernel <image> <mount-point>
#                  the same through the kernel's own FAT driver, whose deleted
#                  entries are the standard ones (fusefat writes other short
#                  names, and marks a deleted last entry as the directory's end)
#   fuse-image.sh unmount <mount-point> <device>
# Exits 77 with the reason on standard error where the machine cannot do it.
set -eu

skip() { echo "$*" >&2; exit 77; }

case "${1:-}" in
mount-kernel)
  image=$2 mnt=$3
  [ "$(id -u)" = 0 ] || skip "loop devices need root"
  # A stock kernel lists vfat only once its module is loaded.
  grep -qw vfat /proc/filesystems || modprobe -q vfat 2>/dev/null || true
  grep -qw vfat /proc/filesystems || skip "the kernel has no FAT driver here (vfat), and fusefat does not keep deleted entries in the standard form"
  device=$(losetup -f --show -- "$image" 2>/dev/null) || skip "no free loop device"
  mkdir -p -- "$mnt"
  mount -t vfat -- "$device" "$mnt" >/dev/null 2>&1 || { losetup -d "$device"; skip "the FAT image could not be mounted"; }
  echo "$device"
  ;;
mount)
  image=$2 mnt=$3
  [ "$(id -u)" = 0 ] || skip "loop devices need root"
  [ -c /dev/fuse ] || skip "/dev/fuse is missing"
  for tool in losetup blkid; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done
  type=$(blkid -p -o value -s TYPE -- "$image" 2>/dev/null || true)
  case "$type" in
    vfat) command -v fusefat >/dev/null || skip "fusefat is not installed" ;;
    exfat) command -v mount.exfat-fuse >/dev/null || skip "exfat-fuse is not installed" ;;
    *) echo "not a FAT or exFAT image: $image" >&2; exit 1 ;;
  esac
  device=$(losetup -f --show -- "$image" 2>/dev/null) || skip "no free loop device"
  mkdir -p -- "$mnt"
  if [ "$type" = vfat ]; then
    fusefat -o "rw+,fsname=$device" "$device" "$mnt" >/dev/null 2>&1 || { losetup -d "$device"; exit 1; }
  else
    mount.exfat-fuse "$device" "$mnt" >/dev/null 2>&1 || { losetup -d "$device"; exit 1; }
  fi
  echo "$device"
  ;;
unmount)
  mnt=$2 device=$3
  umount -- "$mnt" 2>/dev/null || umount -l -- "$mnt" 2>/dev/null || true
  losetup -d "$device" 2>/dev/null || true
  ;;
*)
  echo "usage: fuse-image.sh mount <image> <mount-point> | unmount <mount-point> <device>" >&2
  exit 64
  ;;
esac

#!/bin/bash
# First process of the User-mode Linux guest that uml-run.sh boots: private
# mounts over the host tree, the loop and FAT drivers, then the job's command.
# The kernel hands its unknown parameters in as sorvane_job and sorvane_modules.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/shm /dev/pts
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs -o mode=0755 tmpfs /run
mkdir -p /run/job /run/kmod/lib/modules /run/home /run/tmp
chmod 1777 /run/tmp
mount --bind "$sorvane_job" /run/job
mount --bind "$sorvane_modules" "/run/kmod/lib/modules/$(uname -r)" 2>/dev/null ||
  { mkdir -p "/run/kmod/lib/modules/$(uname -r)" && mount --bind "$sorvane_modules" "/run/kmod/lib/modules/$(uname -r)"; }
for module in loop vfat fuse nls_cp437 nls_iso8859_1 nls_utf8; do
  modprobe -d /run/kmod "$module" 2>>/run/job/output
done
hostname sorvane-uml
(
  export HOME=/run/home TMPDIR=/run/tmp XDG_RUNTIME_DIR=/run/tmp
  /run/job/command >>/run/job/output 2>&1 </dev/null
  echo $? >/run/job/status.tmp
)
mv /run/job/status.tmp /run/job/status
sync
umount /run/job
poweroff -f 2>/dev/null || echo o >/proc/sysrq-trigger

#!/bin/bash
# First process of the guests that uml-run.sh and qemu-run.sh boot, with this
# machine's / as their root: private mounts over the host tree, the loop, FAT,
# FUSE and overlay drivers, then the job's command. The kernel hands its
# unknown parameters in as sorvane_job and, for User-mode Linux, whose modules
# lie outside /lib/modules, sorvane_modules.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/shm /dev/pts
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs -o mode=0755 tmpfs /run
mkdir -p /run/job /run/home /run/tmp
chmod 1777 /run/tmp
mount --bind "$sorvane_job" /run/job
# The guest's own /tmp, for the sockets and scratch files its tests make there,
# with the host's folders that the job named (a checkout or build under /tmp)
# bound back at their own paths; the job folder is bound already.
mkdir -p /run/host-tmp
mount --bind /tmp /run/host-tmp
mount -t tmpfs -o mode=1777 tmpfs /tmp
while IFS= read -r -d '' place; do
  if [ -d "/run/host-tmp/${place#/tmp/}" ]; then mkdir -p "$place"; else : >"$place"; fi
  mount --bind "/run/host-tmp/${place#/tmp/}" "$place" ||
    echo "the guest could not show $place at its own path" >>/run/job/output
done </run/job/places
umount /run/host-tmp
mount -t cgroup2 cgroup2 /sys/fs/cgroup 2>/dev/null
modprobe_args=()
if [ -n "${sorvane_modules:-}" ]; then
  mkdir -p "/run/kmod/lib/modules/$(uname -r)"
  mount --bind "$sorvane_modules" "/run/kmod/lib/modules/$(uname -r)"
  modprobe_args=(-d /run/kmod)
fi
for module in loop vfat exfat fuse overlay nls_cp437 nls_iso8859_1 nls_utf8; do
  modprobe "${modprobe_args[@]}" "$module" 2>>/run/job/modules.log || echo "$module" >>/run/job/modules.missing
done
# As Debian's udev leaves them: FUSE open to every account (fusermount3 or not),
# and the control file system mounted.
[ -e /dev/fuse ] && chmod 0666 /dev/fuse
mount -t fusectl fusectl /sys/fs/fuse/connections 2>/dev/null
# A loop device node for losetup to find the rest from.
[ -e /dev/loop-control ] || mknod -m 0660 /dev/loop-control c 10 237 2>/dev/null
hostname sorvane-vm
# Loopback, for the tests' own listeners; no other network.
ip link set lo up 2>/dev/null || busybox ip link set lo up 2>/dev/null
(
  export HOME=/run/home TMPDIR=/run/tmp XDG_RUNTIME_DIR=/run/tmp
  export SORVANE_IN_VM=1
  /run/job/command >>/run/job/output 2>&1 </dev/null
  echo $? >/run/job/status.tmp
)
# The kernel's messages, for telling whether a failed command wanted a driver.
dmesg >/run/job/kernel.log 2>/dev/null
mv /run/job/status.tmp /run/job/status
sync
umount /run/job
# Straight off, without asking a service manager (there is none) first.
poweroff -f -f 2>/dev/null || echo o >/proc/sysrq-trigger

#!/bin/bash
# Runs a command as root inside Debian's own kernel (package linux-image-amd64,
# the newest installed one, or $SORVANE_VM_KERNEL_VERSION) booted under QEMU,
# with this machine's / as its root file system over 9p, so the build tree
# lies at the same path inside. KVM where this user may use it and a guest runs
# on it, else software emulation (TCG). The command's output and exit status
# come back here.
#   qemu-run.sh [--memory SIZE] [--cpus N] [--] <command> [arguments...]
# Inside, /run, /tmp, /dev/shm, HOME and TMPDIR are the guest's own tmpfs, so
# the run never touches this machine's application state; the build tree (under
# /tmp too: guest-job.sh names its folder to the guest) and whatever the
# command writes outside those lands on this machine. Exits 77
# with the reason where this machine cannot boot it; a command that skips (77)
# inside, where root, loop devices, FUSE and the FAT drivers are all there,
# has failed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
memory=2G
cpus=${SORVANE_VM_CPUS:-4}
while [ $# -gt 0 ]; do
  case "$1" in
    --memory) memory=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: qemu-run.sh [--memory SIZE] [--cpus N] [--] <command> [arguments...]" >&2; exit 64; }

skip() { echo "SKIPPED: $*"; exit 77; }
qemu=/usr/bin/qemu-system-x86_64
[ -x "$qemu" ] || skip "QEMU is not installed (Debian package qemu-system-x86)"
[ "$(uname -m)" = x86_64 ] || skip "the guest kernel is Debian's amd64 kernel; this machine is $(uname -m)"
[ -x /bin/busybox ] || skip "busybox is not installed (Debian package busybox-static)"
[ -x /usr/bin/cpio ] || skip "cpio is not installed (Debian package cpio)"
version=${SORVANE_VM_KERNEL_VERSION:-}
if [ -z "$version" ]; then
  version=$(ls /lib/modules 2>/dev/null | grep -E '^[0-9.]+-[0-9]+-amd64$' | sort -V | tail -n 1 || true)
fi
kernel=/boot/vmlinuz-$version
[ -n "$version" ] && [ -f "$kernel" ] && [ -d "/lib/modules/$version" ] ||
  skip "Debian's kernel is not installed (Debian package linux-image-amd64)"
[ -r "$kernel" ] || skip "$kernel cannot be read by this user"

. "$here/guest-job.sh"
guest_job_start "$@"

# The first stage: busybox and the drivers of the 9p root, which Debian builds
# as modules, loaded in order; then the shared guest init on the host's tree.
stage="$job/initramfs"
mkdir -p "$stage/bin" "$stage/modules"
cp /bin/busybox "$stage/bin/busybox"
modules=$(/usr/sbin/modprobe --show-depends -S "$version" 9p 2>/dev/null; /usr/sbin/modprobe --show-depends -S "$version" 9pnet_virtio 2>/dev/null;
          /usr/sbin/modprobe --show-depends -S "$version" virtio_pci 2>/dev/null)
order=()
while read -r verb path _; do
  [ "$verb" = insmod ] || continue
  name=$(basename -- "$path")
  [ -e "$stage/modules/$name" ] && continue
  cp -- "$path" "$stage/modules/$name"
  order+=("$name")
done <<<"$modules"
[ ${#order[@]} -gt 0 ] || skip "the 9p and virtio drivers of kernel $version are missing"
{
  echo '#!/bin/busybox sh'
  echo '/bin/busybox mkdir -p /proc /dev /root'
  echo '/bin/busybox mount -t proc proc /proc'
  echo '/bin/busybox mount -t devtmpfs devtmpfs /dev'
  for name in "${order[@]}"; do echo "/bin/busybox insmod /modules/$name"; done
  echo '/bin/busybox mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,access=any,cache=loose hostroot /root ||'
  echo '  { echo "the host tree could not be mounted"; /bin/busybox poweroff -f; }'
  echo '/bin/busybox umount /proc /dev'
  printf 'exec /bin/busybox switch_root /root %q\n' "$here/vm-init.sh"
} >"$stage/init"
chmod 0755 "$stage/init"
(cd "$stage" && find . | cpio -o -H newc --quiet) >"$job/initramfs.cpio"

# As root the guest's files keep their owners; as another user they are that
# user's, and the guest's root reads only what this user may.
model=none
[ "$(id -u)" -eq 0 ] && model=passthrough
# qboot starts the kernel in a fraction of SeaBIOS's time under emulation.
bios=()
[ -f /usr/share/qemu/qboot.rom ] && bios=(-bios /usr/share/qemu/qboot.rom)
accel=(-accel tcg,thread=multi)
# A /dev/kvm that opens is no proof that a guest runs on it: nested hosts
# may offer one whose guests stop dead in the kernel's first steps. A guest
# that only says so and powers off tells; where it does not within its time
# (a few seconds where KVM works), emulation runs the job instead.
kvm_runs() {
  local probe="$job/kvm-probe"
  mkdir -p "$probe/stage/bin"
  cp /bin/busybox "$probe/stage/bin/busybox"
  printf '#!/bin/busybox sh\n/bin/busybox echo sorvane-kvm-runs\n/bin/busybox poweroff -f\n' >"$probe/stage/init"
  chmod 0755 "$probe/stage/init"
  (cd "$probe/stage" && find . | cpio -o -H newc --quiet) >"$probe/initramfs.cpio"
  timeout --kill-after=5 "${SORVANE_VM_KVM_PROBE_TIMEOUT:-30}" "$qemu" \
    -accel kvm -cpu max -smp 1 -m 256M ${bios[@]+"${bios[@]}"} \
    -nodefaults -no-user-config -nographic -no-reboot -display none -monitor none \
    -serial "file:$probe/console" -kernel "$kernel" -initrd "$probe/initramfs.cpio" \
    -append "console=ttyS0 panic=-1 quiet" </dev/null >/dev/null 2>&1 || true
  grep -q sorvane-kvm-runs "$probe/console" 2>/dev/null
}
if [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
  if kvm_runs; then
    accel=(-accel kvm "${accel[@]}")
  else
    echo "KVM is there but a guest does not run on it; emulating instead" >&2
  fi
fi
set +e
timeout --kill-after=10 "${SORVANE_VM_TIMEOUT:-1800}" "$qemu" \
  "${accel[@]}" -cpu max -smp "$cpus" -m "$memory" ${bios[@]+"${bios[@]}"} \
  -nodefaults -no-user-config -nographic -no-reboot -display none -monitor none \
  -serial "file:$job/console" \
  -kernel "$kernel" -initrd "$job/initramfs.cpio" \
  -append "console=ttyS0 panic=-1 ${SORVANE_VM_QUIET-quiet} sorvane_job=$job" \
  -virtfs "local,path=/,mount_tag=hostroot,security_model=$model,multidevs=remap" \
  </dev/null >"$job/qemu.log" 2>&1
vm_status=$?
set -e
# What QEMU itself said, where the guest never got as far as the command.
[ -s "$job/status" ] || cat "$job/qemu.log" >>"$job/console"
guest_job_finish "Linux $version under QEMU" "$vm_status"

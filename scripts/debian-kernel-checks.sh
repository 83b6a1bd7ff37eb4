#!/usr/bin/env bash
# Runs the kernel-dependent root checks of a build under Debian 12's own
# kernel (6.1, package linux-image-amd64) booted under QEMU, beside the run on
# this machine's kernel: the Recovery Reader's attack rows in both intakes, the
# stuck-process tests and the live FAT32 checks. Guest root runs them, so they
# run for any user; KVM where this user may use it and a guest runs on it,
# else emulation (TCG, some ten minutes on four virtual CPUs).
#   debian-kernel-checks.sh [ctest arguments ...]
# Builds first when needed ($SORVANE_BUILD_DIR, default ./build). Exits 77 with
# the reason where the kernel cannot be booted here.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "${SORVANE_BUILD_DIR:-$root/build}"
checks='^(DaemonAttacks\.|Intakes/DaemonSlotAttacks\.|StuckProcessTest\.|Counts/OthersStuckProcessesTest\.|acceptance_live_)'
exec "$root/tests/support/vm/qemu-run.sh" --cpus "${SORVANE_VM_CPUS:-4}" --memory 4G -- \
  env QT_QPA_PLATFORM=offscreen "$root/tests/support/vm/ctest-no-skips.sh" -R "$checks" "$@"

#!/bin/bash
# Boots a fresh Debian 12 root under systemd-nspawn (a real systemd as its
# first process, no network) and runs a script in it as root once the system
# is up; the script's output and exit status come back here.
#   nspawn-boot.sh --package <sorvane .deb> <script> [arguments...]
# The root is made with mmdebstrap from the package repositories, with systemd,
# polkit and the package's dependencies; the package itself lies at
# /root/sorvane.deb, for the script to install (after noting what the system
# held before). A user "sorvane-tester" exists, and polkit lets it register the
# Recovery Reader and read drives through it without a prompt. The root is
# removed afterwards, also on failure.
# Exits 77 with the reason where this machine cannot make or boot it.
set -euo pipefail
package=''
while [ $# -gt 0 ]; do
  case "$1" in
    --package) package=$(realpath -- "$2"); shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ -n "$package" ] && [ $# -gt 0 ] || { echo "usage: nspawn-boot.sh --package <deb> <script> [arguments...]" >&2; exit 64; }
script=$(realpath -- "$1"); shift

skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "booting a root under systemd-nspawn needs root"
for tool in mmdebstrap systemd-nspawn; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/packages.txt)"
done
unshare --mount --pid --uts --ipc --fork true 2>/dev/null || skip "this machine does not allow new namespaces"

work=$(mktemp -d "${SORVANE_NSPAWN_WORK:-/var/tmp}/sorvane-nspawn.XXXXXXXX")
chmod 0700 "$work"
root="$work/root"
nspawn=''
cleanup() {
  local status=$?
  set +e
  if [ -n "$nspawn" ] && kill -0 "$nspawn" 2>/dev/null; then
    kill -TERM "$nspawn" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.2; done
    kill -KILL "$nspawn" 2>/dev/null || true
    wait "$nspawn" 2>/dev/null || true
  fi
  # Nothing the container mounted may stay below the root.
  if [ -d "$root" ]; then
    findmnt -rn -o TARGET | grep -F -- "$root" | sort -r | while read -r target; do umount -l -- "$target"; done
  fi
  rm -rf --one-file-system -- "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/check"
cp -- "$package" "$work/check/sorvane.deb"
cp -- "$script" "$work/check/check.sh"
printf '%q ' "$@" >"$work/check/arguments"
depends=$(dpkg-deb -f "$package" Depends)

# The check runs as a service once the system is up and powers the machine off
# whatever its outcome.
cat >"$work/check/sorvane-check.service" <<'UNIT'
[Unit]
Description=Sorvane system check
After=basic.target dbus.service systemd-user-sessions.service
Wants=dbus.service
SuccessAction=poweroff-force
FailureAction=poweroff-force

[Service]
Type=oneshot
Environment=QT_QPA_PLATFORM=offscreen LANG=C.UTF-8
ExecStart=/bin/sh -c 'eval "set -- $(cat /root/sorvane-check/arguments)"; /bin/bash /root/sorvane-check/check.sh "$@" >/root/sorvane-check/output 2>&1; echo $? >/root/sorvane-check/status'
TimeoutStartSec=600

[Install]
WantedBy=multi-user.target
UNIT
cat >"$work/check/50-sorvane-tester.rules" <<'RULES'
// The test user, standing in for the person at the seat, may register the
// Recovery Reader (pkexec of its installer) and read drives through it.
polkit.addRule(function(action, subject) {
    if (subject.user != "sorvane-tester")
        return polkit.Result.NOT_HANDLED;
    if (action.id == "app.sorvane.Sorvane.read-removable-drive")
        return polkit.Result.YES;
    // The installer in the bundle, and the registered copy that unregisters.
    if (action.id == "org.freedesktop.policykit.exec" &&
        (action.lookup("program") == "/opt/sorvane/Sorvane.app/Contents/Library/LaunchServices/app.sorvane.KeldrithV5" ||
         action.lookup("program") == "/usr/local/libexec/sorvane/app.sorvane.KeldrithV5"))
        return polkit.Result.YES;
    return polkit.Result.NOT_HANDLED;
});
RULES

hooks=(
  # Packages this machine already downloaded are taken from its cache (hard
  # links, where it shares the file system) instead of fetched again.
  --setup-hook='mkdir -p "$1/var/cache/apt/archives" && { cp -l /var/cache/apt/archives/*.deb "$1/var/cache/apt/archives/" 2>/dev/null || true; }'
  --customize-hook='mkdir -p "$1/root/sorvane-check" && cp -a '"$work"'/check/. "$1/root/sorvane-check/"'
  --customize-hook='cp "$1/root/sorvane-check/sorvane.deb" "$1/root/sorvane.deb"'
  --customize-hook='chroot "$1" apt-get satisfy -y -q --no-install-recommends '"$(printf '%q' "$depends")"
  --customize-hook='chroot "$1" useradd --create-home --shell /bin/bash sorvane-tester'
  --customize-hook='install -m 0644 "$1/root/sorvane-check/50-sorvane-tester.rules" "$1/etc/polkit-1/rules.d/"'
  --customize-hook='install -m 0644 "$1/root/sorvane-check/sorvane-check.service" "$1/etc/systemd/system/" && chroot "$1" systemctl enable sorvane-check.service'
  --customize-hook='echo sorvane-check >"$1/etc/hostname"'
)
started=$(date +%s)
if ! mmdebstrap --variant=apt --mode=root --format=directory --skip=essential/unlink \
    --include=systemd-sysv,dbus,polkitd,pkexec,iproute2,procps,util-linux,passwd \
    "${hooks[@]}" \
    bookworm "$root" >"$work/mmdebstrap.log" 2>&1; then
  if grep -qiE 'Could not resolve|Temporary failure|Failed to fetch|Unable to connect|Network is unreachable' "$work/mmdebstrap.log"; then
    skip "the package repositories cannot be reached: $(grep -iE 'resolve|fetch|connect|unreachable' "$work/mmdebstrap.log" | head -n 1)"
  fi
  tail -n 40 "$work/mmdebstrap.log" >&2
  echo "FAIL: mmdebstrap could not make the root" >&2
  exit 1
fi
echo "root made in $(( $(date +%s) - started )) s"

started=$(date +%s)
set +e
timeout --kill-after=20 "${SORVANE_NSPAWN_TIMEOUT:-900}" \
  systemd-nspawn --quiet --boot --register=no --keep-unit --private-network --console=pipe \
    --machine=sorvane-check-$$ -D "$root" </dev/null >"$work/console.log" 2>&1 &
nspawn=$!
wait "$nspawn"
boot_status=$?
nspawn=''
set -e
echo "booted and ran in $(( $(date +%s) - started )) s"
cat "$root/root/sorvane-check/output" 2>/dev/null || true
if [ ! -s "$root/root/sorvane-check/status" ]; then
  echo "The container ended (status $boot_status) before the check finished; its console:" >&2
  tail -n 60 "$work/console.log" >&2
  exit 1
fi
exit "$(cat "$root/root/sorvane-check/status")"

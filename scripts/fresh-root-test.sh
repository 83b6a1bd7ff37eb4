#!/usr/bin/env bash
# Runs the README's test command in a fresh minimal Debian 12, as a new user
# would: a root made by mmdebstrap (variant minbase) from this machine's own
# apt sources, an ordinary user who may use sudo, a clean clone of this
# checkout's HEAD, and `scripts/test.sh` run there as that user under
# systemd-nspawn, where a test that skips for want of a program or a package
# fails (SORVANE_STRICT_SKIPS: the install list should have brought it in), and
# the skips for root or for what the container cannot give are listed. Nothing of this machine is carried in but its apt archive
# cache (packages it already downloaded, and those the run downloads, which
# stay for the next run); no build, no ccache, no installed package. The root
# is removed afterwards, also on failure.
#   fresh-root-test.sh [ctest arguments ...]
# Needs root (mmdebstrap and systemd-nspawn); $SORVANE_FRESH_ROOT_WORK is where
# the root is made (default /var/tmp), $SORVANE_FRESH_ROOT_TIMEOUT bounds the
# whole run in the container (default 3600 s).
set -euo pipefail
root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "fresh-root-test.sh makes and enters a Debian root: run it as root" >&2; exit 1; }
"$root_dir/scripts/install-deps.sh"
for tool in mmdebstrap systemd-nspawn git; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/packages.txt)" >&2; exit 1; }
done

work=$(mktemp -d "${SORVANE_FRESH_ROOT_WORK:-/var/tmp}/sorvane-fresh.XXXXXXXX")
chmod 0755 "$work"
target="$work/root"
cleanup() {
  local status=$?
  set +e
  if [ -d "$target" ]; then
    findmnt -rn -o TARGET | grep -F -- "$target" | sort -r | while read -r mounted; do umount -l -- "$mounted"; done
  fi
  rm -rf --one-file-system -- "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# This machine's apt sources, and the settings of its apt that concern fetching
# (a proxy, a snapshot mirror's validity), as the new root's own.
sources=()
[ -s /etc/apt/sources.list ] && sources+=(/etc/apt/sources.list)
for file in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$file" ] && sources+=("$file")
done
[ ${#sources[@]} -gt 0 ] || { echo "this machine has no apt sources to make the root from" >&2; exit 1; }
for file in /etc/apt/apt.conf /etc/apt/apt.conf.d/*; do
  [ -f "$file" ] && grep -q 'Acquire' "$file" && cat -- "$file"
done >"$work/fetching.conf"

archives=/var/cache/apt/archives
started=$(date +%s)
mmdebstrap --variant=minbase --mode=root --format=directory \
  --include=sudo \
  --aptopt="$work/fetching.conf" \
  --setup-hook='mkdir -p "$1'"$archives"'" && { cp -l '"$archives"'/*.deb "$1'"$archives"'/" 2>/dev/null || true; }' \
  --customize-hook='chroot "$1" useradd --create-home --shell /bin/bash --groups sudo tester' \
  --customize-hook='echo "tester ALL=(ALL) NOPASSWD: ALL" >"$1/etc/sudoers.d/tester" && chmod 0440 "$1/etc/sudoers.d/tester"' \
  --customize-hook='echo sorvane-fresh >"$1/etc/hostname"' \
  bookworm "$target" "${sources[@]}" >"$work/mmdebstrap.log" 2>&1 || {
  tail -n 40 "$work/mmdebstrap.log" >&2
  echo "FAIL: mmdebstrap could not make the root" >&2
  exit 1
}
echo "fresh root: made in $(( $(date +%s) - started )) s"

# The checkout as a clone would give it: what HEAD holds, nothing else.
git clone --quiet --no-local --no-hardlinks "$root_dir" "$target/home/tester/sorvane"
chroot "$target" chown -R tester:tester /home/tester/sorvane

started=$(date +%s)
set +e
timeout --kill-after=20 "${SORVANE_FRESH_ROOT_TIMEOUT:-3600}" \
  systemd-nspawn --quiet --register=no --keep-unit --console=pipe --machine="sorvane-fresh-$$" \
    -D "$target" --bind="$archives" --tmpfs=/tmp:mode=1777 \
    --user=tester --chdir=/home/tester/sorvane \
    --setenv=PATH=/usr/local/bin:/usr/bin:/bin --setenv=LANG=C.UTF-8 --setenv=SORVANE_STRICT_SKIPS=1 \
    scripts/test.sh "$@" </dev/null
status=$?
set -e
echo "fresh root: the test command ended with status $status after $(( $(date +%s) - started )) s"
exit "$status"

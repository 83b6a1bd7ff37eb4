#!/usr/bin/env bash
# Installs the Debian packages that are missing; does nothing when all are there.
# Usage: install-deps.sh [package-list]   (default: packages.txt next to this script)
# Where it cannot install them (no root, and no sudo that lets this account
# run apt-get), it names them and what to ask someone with root for, and fails.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
list="${1:-$here/packages.txt}"
mapfile -t wanted < <(grep -v '^\s*#' "$list" | sed '/^\s*$/d')
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

cannot_install() {
  local again=("$(realpath -- "$0")")
  [ $# -lt 2 ] || again+=("$(realpath -- "$2")")
  echo "These Debian packages are missing, and only root can install them: $1." >&2
  echo "Ask someone with root to run:  apt-get install --no-install-recommends ${missing[*]}" >&2
  echo "(or, as root: ${again[*]}), then run this command again." >&2
  exit 1
}
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  account=$(id -un)
  command -v sudo >/dev/null || cannot_install "sudo is not installed" ${1+"$list"}
  # Asked before anything is said to be installing: an account that sudo does
  # not let in (every one after the first, on Debian) learns whom to ask.
  if ! sudo -n true 2>/dev/null; then
    [ -t 0 ] || cannot_install "sudo would ask for $account's password, and there is no terminal to ask on" ${1+"$list"}
    echo "sudo asks for $account's password to install: ${missing[*]}" >&2
    sudo -v || cannot_install "sudo does not let $account install them" ${1+"$list"}
  fi
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Waits for another apt run instead of failing on its lock.
lock=(-o DPkg::Lock::Timeout=600)
"${sudo_cmd[@]}" apt-get "${lock[@]}" update -qq
"${sudo_cmd[@]}" apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"

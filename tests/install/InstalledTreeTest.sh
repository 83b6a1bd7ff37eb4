#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks the installed tree:
# what is there, who owns it, that nothing is writable by group or others, the
# launcher link, and the desktop entry and metainfo with their validators.
# With --package it checks that the Debian package (built by build-package.sh)
# holds the same tree.
# Usage: InstalledTreeTest.sh <build folder> [--package <package.deb>]
set -euo pipefail
build="$1"
mode="${2:-tree}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

bundle=opt/sorvane/Sorvane.app
id=app.sorvane.Sorvane
expected=(
  "$bundle/Contents/Info.plist"
  "$bundle/Contents/MacOS/Sorvane"
  "$bundle/Contents/Resources/MirelRemovalIllustration.svg"
  "$bundle/Contents/Resources/MirelShield.svg"
  "$bundle/Contents/Resources/MirelSidebarWave.svg"
  "usr/bin/sorvane"
  "usr/share/doc/sorvane/copyright"
  "usr/share/applications/$id.desktop"
  "usr/share/icons/hicolor/scalable/apps/$id.svg"
  "usr/share/metainfo/$id.metainfo.xml"
  "usr/share/polkit-1/actions/$id.reset-proxy.policy"
  "usr/share/polkit-1/actions/$id.read-removable-drive.policy"
)
# Present when this machine has them.
for tool in qpdf ffmpeg ffprobe; do
  [ -x "/usr/bin/$tool" ] && expected+=("$bundle/Contents/Resources/Tools/$tool")
done
helper=app.sorvane.KeldrithV5
if [ -x "$build/Sorvane.app/Contents/Library/LaunchServices/$helper" ]; then
  expected+=("$bundle/Contents/Library/LaunchServices/$helper" "$bundle/Contents/Library/LaunchDaemons/$helper.plist")
fi

if [ "$mode" = --package ]; then
  deb="$3"
  listed="$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort)"
  wanted="$(printf '%s\n' "${expected[@]}" | sort)"
  if [ "$listed" != "$wanted" ]; then
    diff <(echo "$wanted") <(echo "$listed") || true
    echo "FAIL: the package holds another tree"
    exit 1
  fi
  # Owned by root, nothing writable by group or others.
  if dpkg-deb --contents "$deb" | awk '$2 != "root/root" || ($1 !~ /^l/ && ($1 ~ /^.....w/ || $1 ~ /^........w/))' | grep .; then
    echo "FAIL: owners or modes in the package"
    exit 1
  fi
  depends="$(dpkg-deb -f "$deb" Depends)"
  for needed in qpdf ffmpeg zip unzip lsof pkexec polkitd fonts-noto-cjk qt6-translations-l10n; do
    grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || { echo "FAIL: the package does not depend on $needed"; exit 1; }
  done
  # Removing the package removes what registering the Recovery Reader wrote.
  # (tests/support/vm/package-lifecycle.sh checks what it leaves under a running systemd.)
  dpkg-deb --info "$deb" prerm >/dev/null 2>&1 || { echo "FAIL: the package has no prerm script"; exit 1; }
  echo "PASS: package tree"
  exit 0
fi

# The most permissive umask: the install must set every mode itself.
umask 000
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 || {
  cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }

# Exactly these files and links, nothing else.
actual="$(cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)"
wanted="$(printf '%s\n' "${expected[@]}" | sort)"
if [ "$actual" != "$wanted" ]; then
  fail "installed tree differs"
  diff <(echo "$wanted") <(echo "$actual") || true
fi

# Owned by whoever installed it (root for a system install), writable by nobody else.
me="$(id -u)"
while IFS= read -r entry; do fail "not owned by uid $me: $entry"; done < <(find "$root" ! -uid "$me")
while IFS= read -r entry; do fail "writable by group or others: $entry"; done < <(find "$root" ! -type l -perm /022)
for program in "$root/$bundle/Contents/MacOS/Sorvane"; do
  [ "$(stat -c %a "$program")" = 755 ] || fail "mode of $program is $(stat -c %a "$program")"
done
[ "$(stat -c %a "$root/$bundle")" = 755 ] || fail "mode of the bundle folder"
[ "$(stat -c %a "$root/usr/share/applications/$id.desktop")" = 644 ] || fail "mode of the desktop entry"

# The launcher points at the installed bundle's executable.
[ "$(readlink "$root/usr/bin/sorvane")" = "/$bundle/Contents/MacOS/Sorvane" ] || fail "launcher target: $(readlink "$root/usr/bin/sorvane")"

desktop="$root/usr/share/applications/$id.desktop"
grep -qx 'Categories=System;' "$desktop" || fail "categories"
grep -qx 'Exec=sorvane' "$desktop" || fail "Exec"
grep -qx "Icon=$id" "$desktop" || fail "Icon"
grep -q '^Name\[zh_CN\]=' "$desktop" && grep -q '^Comment\[zh_CN\]=' "$desktop" || fail "Chinese name and comment"
# The Chinese texts call the Trash what the screens call it.
for file in "$desktop" "$root/usr/share/metainfo/$id.metainfo.xml"; do
  ! grep -q '废纸篓' "$file" || fail "$(basename "$file") says 废纸篓 where the screens say 回收站"
done

if command -v desktop-file-validate >/dev/null; then
  # Hints count too (one main category, for instance).
  validation="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate"
  [ -z "$validation" ] || fail "desktop-file-validate: $validation"
else
  fail "desktop-file-validate is missing (desktop-file-utils, scripts/packages.txt)"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
else
  fail "appstreamcli is missing (appstream, scripts/packages.txt)"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "PASS: installed tree"

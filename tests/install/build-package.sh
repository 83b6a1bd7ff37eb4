#!/bin/sh
# Builds the Debian package of the build tree once for the tests that install
# or inspect it: <out folder>/sorvane.deb.
#   build-package.sh <build folder> <out folder>
set -eu
build=$1 out=$2
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (dpkg-dev, scripts/packages.txt)"; exit 77; }
done
rm -rf -- "$out"
mkdir -p -- "$out"
(cd "$out" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out/cpack" >"$out/cpack.log" 2>&1) || {
  cat "$out/cpack.log"; echo "FAIL: cpack"; exit 1; }
set -- "$out"/cpack/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "FAIL: cpack made no single package: $*"; exit 1; }
mv -- "$1" "$out/sorvane.deb"
rm -rf -- "$out/cpack"
echo "built $out/sorvane.deb"

#!/usr/bin/env bash
# Installs what the benchmarks need, builds an optimised tree in ./build-release
# and runs every benchmark program; each prints its own side-by-side figures.
# Run it on an idle machine: the figures are ratios of medians taken in one run.
#   scripts/bench.sh [scanner|recovery|window ...]   (default: all three)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SORVANE_BENCH_BUILD_DIR:-$root/build-release}"
"$root/scripts/install-deps.sh"
"$root/scripts/install-deps.sh" "$root/scripts/bench-packages.txt"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --parallel "${SORVANE_BUILD_JOBS:-4}" --target bench_scanner recovery_scan_bench bench_window
for bench in "${@:-scanner recovery window}"; do
  for name in $bench; do
    case "$name" in
      scanner) "$build/bench/scanner/bench_scanner" ;;
      recovery) "$build/bench/recovery/recovery_scan_bench" ;;
      window) "$build/bench/window/bench_window" ;;
      *) echo "unknown benchmark: $name" >&2; exit 64 ;;
    esac
  done
done

#!/usr/bin/env bash
# Installs what the benchmarks need, builds an optimised tree in ./build-release
# and runs every benchmark program; each prints its own side-by-side figures.
# Run it on an idle machine: the figures are ratios of medians taken in one run.
#   scripts/bench.sh [scanner|recovery|window|performance|repair|recoverylist ...]   (default: all)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SORVANE_BENCH_BUILD_DIR:-$root/build-release}"
"$root/scripts/install-deps.sh"
"$root/scripts/install-deps.sh" "$root/scripts/bench-packages.txt"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --parallel "${SORVANE_BUILD_JOBS:-4}" --target bench_scanner recovery_scan_bench bench_window performance_bench \
  bench_repairworkspace recovery_list_bench
for bench in "${@:-scanner recovery window performance repair recoverylist}"; do
  for name in $bench; do
    case "$name" in
      scanner) "$build/bench/scanner/bench_scanner" ;;
      recovery) "$build/bench/recovery/recovery_scan_bench" ;;
      window) "$build/bench/window/bench_window" ;;
      performance) QT_QPA_PLATFORM=offscreen "$build/bench/performance/performance_bench" ;;
      repair) QT_QPA_PLATFORM=offscreen "$build/bench/repairworkspace/bench_repairworkspace" 500 ;;
      recoverylist) QT_QPA_PLATFORM=offscreen "$build/bench/recoveryworkspace/recovery_list_bench" ;;
      *) echo "unknown benchmark: $name" >&2; exit 64 ;;
    esac
  done
done

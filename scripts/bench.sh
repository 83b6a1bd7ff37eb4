#!/usr/bin/env bash
# Installs what the benchmarks need, builds an optimised tree in ./build-release
# and runs every benchmark program; each prints its own side-by-side figures.
# The comparisons run twice: on all cores, then with both sides pinned to two
# (SORVANE_BENCH_CORES; set it to run only that one). Run it on an idle machine:
# the figures are ratios of medians taken in one run.
# processreading counts instructions (valgrind) against the process reading of
# commit f01498b, built once in $build/reference-f01498b from this same bench file.
#   scripts/bench.sh [scanner|recovery|window|performance|repair|recoverylist|propertylist|processreading ...]   (default: all)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SORVANE_BENCH_BUILD_DIR:-$root/build-release}"
"$root/scripts/install-deps.sh"
"$root/scripts/install-deps.sh" "$root/scripts/bench-packages.txt"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --parallel "${SORVANE_BUILD_JOBS:-3}" --target bench_scanner recovery_scan_bench bench_window performance_bench \
  bench_repairworkspace recovery_list_bench bench_propertylist process_reading_bench
# The process reading as it was before its owner rules, for processreading.
reference_commit=f01498b
reference="$build/reference-$reference_commit"
build_reference() {
  if [ ! -x "$reference/build-release/bench/performance/process_reading_bench" ]; then
    rm -rf "$reference"
    mkdir -p "$reference"
    git -C "$root" archive "$reference_commit" | tar -x -C "$reference"
    cp "$root/bench/performance/ProcessReadingBench.cpp" "$root/bench/performance/CMakeLists.txt" "$reference/bench/performance/"
    cmake -S "$reference" -B "$reference/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$reference/build-release" --parallel "${SORVANE_BUILD_JOBS:-3}" --target process_reading_bench
  fi
}
echo "machine: $(nproc --all) cores online; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
# The programs that compare against a reference tool run on every core count.
compared="scanner recovery performance"
for bench in "${@:-scanner recovery window performance repair recoverylist propertylist processreading}"; do
  for name in $bench; do
    cores=("${SORVANE_BENCH_CORES:-}")
    if [ -z "${SORVANE_BENCH_CORES:-}" ] && [[ " $compared " == *" $name "* ]]; then
      cores=("" 2)
    fi
    for count in "${cores[@]}"; do
      echo "== $name on ${count:-all} cores"
      case "$name" in
        scanner) SORVANE_BENCH_CORES="$count" "$build/bench/scanner/bench_scanner" ;;
        recovery) SORVANE_BENCH_CORES="$count" "$build/bench/recovery/recovery_scan_bench" ;;
        window) "$build/bench/window/bench_window" ;;
        performance) SORVANE_BENCH_CORES="$count" QT_QPA_PLATFORM=offscreen "$build/bench/performance/performance_bench" ;;
        repair) QT_QPA_PLATFORM=offscreen "$build/bench/repairworkspace/bench_repairworkspace" 500 ;;
        recoverylist) QT_QPA_PLATFORM=offscreen "$build/bench/recoveryworkspace/recovery_list_bench" ;;
        propertylist) "$build/bench/platform/bench_propertylist" ;;
        processreading)
          # Counts on one CPU and on two itself, in one run, unless told how many.
          build_reference
          SORVANE_BENCH_CORES="$count" "$build/bench/performance/process_reading_bench" --against "$reference/build-release/bench/performance/process_reading_bench" ;;
        *) echo "unknown benchmark: $name" >&2; exit 64 ;;
      esac
    done
  done
done

#!/usr/bin/env bash
# Configures (once) and builds into ./build; the application lands in build/Sorvane.app.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SORVANE_BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${SORVANE_BUILD_TYPE:-Debug}"
fi
cmake --build "$build" --parallel "$(nproc)"

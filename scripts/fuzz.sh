#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/) with clang into ./build-fuzz, outside the
# normal build and test run, makes small seed inputs, and runs each harness.
# Usage: scripts/fuzz.sh [seconds per harness (default 60)] [harness...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SORVANE_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
shift || true
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=(FATScanFuzzer ExFATScanFuzzer PropertyListFuzzer)

"$root/scripts/install-deps.sh" "$root/fuzz/packages.txt"

sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
fi
cmake --build "$build" --parallel "${SORVANE_FUZZ_JOBS:-4}" --target "${harnesses[@]}"

# Seeds: the start of small volumes made by the system's own tools (boot
# sector, tables and root directory) and a few property lists.
seeds="$build/seeds"
if [ ! -d "$seeds" ]; then
  mkdir -p "$seeds/FATScanFuzzer" "$seeds/ExFATScanFuzzer" "$seeds/PropertyListFuzzer"
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' EXIT
  truncate -s 40M "$scratch/fat.img"
  mkfs.fat -F 32 -s 1 -S 512 "$scratch/fat.img" >/dev/null
  head -c 200000 /dev/urandom > "$scratch/a.jpg"
  printf '\xff\xd8\xff\xe0' | dd of="$scratch/a.jpg" conv=notrunc status=none
  MTOOLS_SKIP_CHECK=1 mmd -i "$scratch/fat.img" ::/DCIM
  MTOOLS_SKIP_CHECK=1 mcopy -i "$scratch/fat.img" "$scratch/a.jpg" ::/DCIM/A.JPG
  MTOOLS_SKIP_CHECK=1 mcopy -i "$scratch/fat.img" "$scratch/a.jpg" ::/B.JPG
  MTOOLS_SKIP_CHECK=1 mdel -i "$scratch/fat.img" ::/DCIM/A.JPG
  head -c 600000 "$scratch/fat.img" > "$seeds/FATScanFuzzer/fat32"
  truncate -s 8M "$scratch/exfat.img"
  mkfs.exfat -c 4K -b 4K "$scratch/exfat.img" >/dev/null
  head -c 400000 "$scratch/exfat.img" > "$seeds/ExFATScanFuzzer/exfat"
  printf '%s' '<?xml version="1.0" encoding="UTF-8"?><!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd"><plist version="1.0"><dict><key>CFBundleIdentifier</key><string>app.example</string><key>List</key><array><integer>-3</integer><real>1.5</real><true/><date>2020-01-01T00:00:00Z</date><data>AAE=</data></array></dict></plist>' \
    > "$seeds/PropertyListFuzzer/info.xml"
  # {"Key": [1, "two", true]} in binary form.
  printf 'bplist00\xd1\x01\x02SKey\xa3\x03\x04\x05\x10\x01Stwo\x09\x08\x0b\x0f\x13\x15\x19\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x1a' \
    > "$seeds/PropertyListFuzzer/info.bin"
fi

status=0
for harness in "${harnesses[@]}"; do
  corpus="$build/corpus/$harness"
  mkdir -p "$corpus" "$build/findings/$harness"
  echo "== $harness: ${seconds}s"
  if ! "$build/fuzz/$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/findings/$harness/" "$corpus" "$seeds/$harness"; then
    echo "== $harness found a problem; the input is in $build/findings/$harness/"
    status=1
  fi
done
exit $status

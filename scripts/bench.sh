#!/usr/bin/env bash
# Builds and runs every benchmark binary of the build.
set -euo pipefail
build=${1:-build}
cmake --build "$build" --target fw_benchmarks -j "${JOBS:-$(nproc)}"
found=0
while IFS= read -r bench; do
  found=1
  echo "== $(basename "$bench")"
  "$bench" --benchmark_min_time=0.2
done < <(find "$build/bench" -type f -executable -name 'bench_*' | sort)
[[ $found -eq 1 ]] || echo "no benchmarks built"

#!/usr/bin/env bash
# Builds and runs every test like `make test`, then prints what CI is judged by: the build's and
# the tests' wall time and the ten slowest tests. Exits with the build's or the tests' status.
# Usage: scripts/ci-time.sh BUILD_DIR PRESET JOBS
set -uo pipefail
build=${1:-build}
preset=${2:-default}
jobs=${3:-$(nproc)}

start=$(date +%s)
cmake --build "$build" -j "$jobs" || exit $?
built=$(date +%s)
ctest --preset "$preset" -j "$jobs" --timeout 600
status=$?
tested=$(date +%s)

echo
echo "== time: build $((built - start)) s, tests $((tested - built)) s on $jobs jobs"
echo "== the ten slowest tests:"
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $3 }
  /^Test time = / { printf "%8.2f s  %s\n", $4, name }
' "$build/Testing/Temporary/LastTest.log" | sort -rn | head -10
exit $status

#!/usr/bin/env bash
# Builds and runs every benchmark binary of the build, then the start-up benchmark of the program.
set -euo pipefail
build=${1:-build}
# The program waits passively in recognition (it sets this itself); spinning workers would measure
# a different program, and on a busy machine a far slower one.
export OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}
cmake --build "$build" --target fw_benchmarks -j "${JOBS:-$(nproc)}"
# whisper.cpp's own command-line tool: the floor the take benchmark compares the engine with.
root=$(cd "$(dirname "$0")/.." && pwd)
if bash "$root/scripts/sid-tools.sh"; then
  export FW_WHISPER_CLI="$(bash "$root/scripts/sid-tools.sh" --print-run) $root/.deps/sid-tools/usr/bin/whisper-cli"
  export FW_GGML_BACKENDS="$root/.deps/sid/usr/lib/x86_64-linux-gnu/ggml/backends0"
else
  echo "whisper-cli is not available: the take benchmark leaves out the floor"
fi
found=0
while IFS= read -r bench; do
  found=1
  echo "== $(basename "$bench")"
  "$bench" --benchmark_min_time=0.2
done < <(find "$build/bench" -type f -executable -name 'bench_*' | sort)
[[ $found -eq 1 ]] || echo "no benchmarks built"

# Launch to engine ready, idle and on a machine whose processors are all busy.
if command -v node >/dev/null 2>&1; then
  echo "== startup"
  FERROWHISTLE_APP="$build/src/shell/ferrowhistle" FERROWHISTLE_TINY_MODEL="$build/tests/fixtures/tiny-model.bin" \
    node "$(dirname "$0")/../bench/startup/startup_bench.mjs"
  # A press of the desktop's shortcut to the program's answer, client against program, and the
  # first take pressed a second after the launch.
  echo "== press"
  FERROWHISTLE_APP="$build/src/shell/ferrowhistle" FERROWHISTLE_TINY_MODEL="$build/tests/fixtures/tiny-model.bin" \
    FW_PRESS_LAUNCHER="$build/bench/press/fw_press_launcher" node "$(dirname "$0")/../bench/press/press_bench.mjs"
  # A press at login on a PipeWire server while the library's load is held, by the entry alone.
  echo "== press on a sound server"
  FERROWHISTLE_APP="$build/src/shell/ferrowhistle" FW_PRESS_STAND_IN="$build/tests/entry/libfw_test_stand_in_program.so" \
    node "$(dirname "$0")/../bench/press/sound_server_press_bench.mjs"
fi

# --version, what the updater's start check asks a new version, idle and on a busy machine.
if command -v node >/dev/null 2>&1; then
  echo "== version"
  FERROWHISTLE_APP="$build/src/shell/ferrowhistle" node "$(dirname "$0")/../bench/version/version_bench.mjs"
fi

# The Library over large libraries, through the real program's pages.
if command -v node >/dev/null 2>&1; then
  echo "== library"
  FERROWHISTLE_APP="$build/src/shell/ferrowhistle" FW_MAKE_LIBRARY="$build/bench/library/fw_make_library" \
    node "$(dirname "$0")/../bench/library/library_bridge_bench.mjs"
  # The program at rest: Home shown and hidden, and the onboarding.
  echo "== idle"
  FERROWHISTLE_APP="$build/src/shell/ferrowhistle" FERROWHISTLE_TINY_MODEL="$build/tests/fixtures/tiny-model.bin" \
    FERROWHISTLE_TEST_MICROPHONE="$build/tests/shell/libfw_test_microphone.so" \
    node "$(dirname "$0")/../bench/idle/idle_bench.mjs"
  # What a take's drawing costs beyond its recognition, where the windows draw without a GPU.
  echo "== take drawing"
  FERROWHISTLE_APP="$build/src/shell/ferrowhistle" FERROWHISTLE_TINY_MODEL="$build/tests/fixtures/tiny-model.bin" \
    FERROWHISTLE_TEST_MICROPHONE="$build/tests/shell/libfw_test_microphone.so" \
    node "$(dirname "$0")/../bench/idle/take_drawing_bench.mjs"
  echo "== library views"
  FERROWHISTLE_APP="$build/src/shell/ferrowhistle" FW_MAKE_LIBRARY="$build/bench/library/fw_make_library" \
    node "$(dirname "$0")/../bench/library/library_views_bench.mjs"
  # The first open of a library of the previous release, and the search box typed into.
  echo "== library typing"
  FERROWHISTLE_APP="$build/src/shell/ferrowhistle" FW_MAKE_LIBRARY="$build/bench/library/fw_make_library" \
    node "$(dirname "$0")/../bench/library/library_typing_bench.mjs"
  # The Library while an older library fills its search indexes, part by part.
  echo "== library fill"
  FERROWHISTLE_APP="$build/src/shell/ferrowhistle" FW_MAKE_LIBRARY="$build/bench/library/fw_make_library" \
    node "$(dirname "$0")/../bench/library/library_fill_bench.mjs"
fi

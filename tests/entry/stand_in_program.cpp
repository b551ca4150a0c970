// A stand-in for the program's library, beside a copy of the entry: its load is held for as long as
// a test wants (its constructor runs while the system's loader is held, as the real library's long
// load holds it), and once loaded it takes the entry's presses over and says what it was handed:
// "take recording|stopped <seconds kept> <rate> <mean square>", with " microphone-stopped" when the
// microphone stopped by itself during the take, or "no take".
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/program_main.h"

namespace {

// Until the file the test names exists.
__attribute__((constructor)) void hold_the_load() {
  const char* until = std::getenv("FW_TEST_LOAD_HELD_UNTIL");
  while (until != nullptr && ::access(until, F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int ferrowhistle_program_main(
    int, char**, const ferrowhistle::shell::EntryClaim* claim) {
  if (claim == nullptr || claim->presses == nullptr) {
    std::printf("no presses\n");
    return 1;
  }
  ferrowhistle::shell::EntryHandOver handed = claim->presses->hand_over();
  // The entry's notes, as the program logs them.
  for (const std::string& note : handed.notes) std::fprintf(stderr, "%s\n", note.c_str());
  if (!handed.take) {
    std::printf("no take\n");
    return 0;
  }
  const bool recording = handed.take->state() == ferrowhistle::platform::EntryTake::State::Recording;
  std::mutex mutex;
  std::vector<float> samples = handed.take->recorded_then([&](std::span<const float> heard) {
    const std::lock_guard lock(mutex);
    samples.insert(samples.end(), heard.begin(), heard.end());
  });
  std::atomic<bool> stopped = false;
  handed.take->when_stopped_during_take([&stopped] { stopped = true; });
  (void)handed.take->pause();
  double square = 0;
  const std::lock_guard lock(mutex);
  for (const float sample : samples) square += static_cast<double>(sample) * sample;
  std::printf("take %s %.3f %u %.6f%s\n", recording ? "recording" : "stopped",
              static_cast<double>(samples.size()) / handed.take->sample_rate(), handed.take->sample_rate(),
              samples.empty() ? 0.0 : square / static_cast<double>(samples.size()),
              stopped ? " microphone-stopped" : "");
  std::fflush(stdout);
  std::_Exit(0);
}

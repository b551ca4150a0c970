#pragma once
// Where the current dictation take stands, for the parts that must not disturb it: the recording
// shortcut, the microphone switch and the idle unload read it; the take's start and stop write it.
#include <atomic>
#include <cstdint>

namespace ferrowhistle::engine {

struct TakeProgress {
  // A stopped take is still being recognised and cleaned up.
  std::atomic<bool> processing{false};
  // Counts the takes started, so that a late check can tell its take from a newer one.
  std::atomic<std::uint64_t> sequence{0};
};

}  // namespace ferrowhistle::engine

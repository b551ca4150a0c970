/*
 * Lays overlapping windows over a recording and weighs each one for progress.
 */
#include "services/whisper/chunk_windows.h"

#include <algorithm>

namespace ferrowhistle::whisper {

std::vector<ChunkWindow> chunk_windows(std::size_t sample_count) {
  std::vector<ChunkWindow> windows;
  for (std::size_t begin = 0; begin < sample_count; begin += kChunkHopSamples) {
    const std::size_t end = std::min(sample_count, begin + kChunkWindowSamples);
    windows.push_back({begin, end});
    // Without this, 480000 samples would get a second window, 400000 to 480000, wholly inside the
    // first.
    if (end == sample_count) break;
  }
  return windows;
}

float window_weight(const ChunkWindow& window) {
  return std::max(static_cast<float>(window.size()) / 16000.0f, kMinWindowWeight);
}

}  // namespace ferrowhistle::whisper

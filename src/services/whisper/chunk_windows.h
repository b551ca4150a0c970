#pragma once
// How a long recording is cut for recognition: windows of 30 s that start every 25 s, so each
// seam is covered twice by 5 s of audio. A window's weight (its seconds, at least 20) is its
// share of the progress bar.
#include <cstddef>
#include <vector>

namespace ferrowhistle::whisper {

inline constexpr std::size_t kChunkWindowSamples = 480000;  // 30 s
inline constexpr std::size_t kChunkHopSamples = 400000;     // 25 s
inline constexpr int kChunkWindowSeconds = 30;
inline constexpr int kChunkOverlapSeconds = 5;
// Up to and including these sample counts a recording is recognised in one pass.
inline constexpr std::size_t kTextSinglePassSamples = 480000;
inline constexpr std::size_t kTimestampedSinglePassSamples = 1440000;  // 90 s
inline constexpr float kMinWindowWeight = 20.0f;

// Samples [begin, end) of the recording.
struct ChunkWindow {
  std::size_t begin = 0;
  std::size_t end = 0;

  std::size_t size() const { return end - begin; }
  bool operator==(const ChunkWindow&) const = default;
};

// Windows up to and including the first one that reaches the end; none for an empty recording.
std::vector<ChunkWindow> chunk_windows(std::size_t sample_count);

// The window's seconds, at least the minimum weight.
float window_weight(const ChunkWindow& window);

}  // namespace ferrowhistle::whisper

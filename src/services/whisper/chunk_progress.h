#pragma once
// Progress of a recognition cut into windows, reported to a sink of the calling thread. The
// dictation and file-import workers install a sink that forwards every report to the pages as
// "transcription-chunk"; a thread without a sink reports to nobody, so two recognitions on two
// threads never see each other's progress.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "core/page_event.h"
#include "services/whisper/chunk_windows.h"

namespace ferrowhistle::platform {
class Shell;
}

namespace ferrowhistle::whisper {

struct ChunkProgress {
  std::uint32_t index = 0;  // 1-based window being reported
  std::uint32_t count = 0;
  float done_units = 0.0f;     // weights of the windows already finished
  float current_units = 0.0f;  // weight of the window now starting; 0 once all are done
  float total_units = 0.0f;

  bool operator==(const ChunkProgress&) const = default;
};

using ChunkProgressSink = std::function<void(const ChunkProgress&)>;

// Replaces the calling thread's sink. A sink must not install or clear sinks itself.
void install_chunk_progress_sink(ChunkProgressSink sink);
// Installs a sink that emits every report to all windows with `floor` and `ceil` added; those
// bounds belong to the installer and pass through unchanged. The shell must outlive the sink.
void set_chunk_progress_sink(platform::Shell& shell, float floor, float ceil);
void clear_chunk_progress_sink();
// Hands `progress` to the calling thread's sink, if it has one.
void report_chunk_progress(const ChunkProgress& progress);

// A report as the pages get it, with the bounds of the sink that sent it.
struct ChunkProgressPayload {
  ChunkProgress progress;
  float floor = 0.0f;
  float ceil = 0.0f;
};

// index, count, done_units, current_units, total_units, floor, ceil.
nlohmann::ordered_json to_json(const ChunkProgressPayload& payload);

inline constexpr pages::Field kChunkProgressFields[] = {
    {"index", pages::types::integer},      {"count", pages::types::integer},
    {"done_units", pages::types::number},  {"current_units", pages::types::number},
    {"total_units", pages::types::number}, {"floor", pages::types::number},
    {"ceil", pages::types::number},
};
inline constexpr pages::Event<ChunkProgressPayload> kTranscriptionChunkEvent{"transcription-chunk",
                                                                             pages::types::shape(kChunkProgressFields)};

// Installs the event sink for its lifetime, so that an early return cannot leave it behind.
class ScopedChunkProgressSink {
 public:
  ScopedChunkProgressSink(platform::Shell& shell, float floor, float ceil) {
    set_chunk_progress_sink(shell, floor, ceil);
  }
  ~ScopedChunkProgressSink() { clear_chunk_progress_sink(); }
  ScopedChunkProgressSink(const ScopedChunkProgressSink&) = delete;
  ScopedChunkProgressSink& operator=(const ScopedChunkProgressSink&) = delete;
};

// Weights and the running sum of one chunked recognition.
class ChunkProgressTracker {
 public:
  explicit ChunkProgressTracker(const std::vector<ChunkWindow>& windows);

  std::uint32_t count() const { return static_cast<std::uint32_t>(weights_.size()); }
  float total() const { return total_; }
  float done() const { return done_; }
  // The report for window `k` (0-based) as it starts.
  ChunkProgress starting(std::size_t k) const;
  // Window `k` finished: its weight counts as done.
  void finish(std::size_t k) { done_ += weights_.at(k); }

 private:
  std::vector<float> weights_;
  float total_ = 0.0f;
  float done_ = 0.0f;
};

// Counts window `k` as done and, after the last of two or more windows, sends the completion
// report to the calling thread's sink.
void tick_chunk_progress(ChunkProgressTracker& tracker, std::size_t k);

}  // namespace ferrowhistle::whisper

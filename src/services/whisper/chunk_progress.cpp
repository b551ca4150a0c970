/*
 * Carries window progress from a recognition to whoever listens on the same thread. The tracker
 * adds up the window weights first, then each report is made from its running sum and handed to
 * the thread's sink, which may forward it to the pages as JSON. A sink has to be installed on the
 * thread that recognises, before the first report.
 */
#include "services/whisper/chunk_progress.h"

#include <exception>
#include <utility>

#include "platform/shell.h"
#include "services/engine/engine_log.h"

namespace ferrowhistle::whisper {
namespace {

thread_local ChunkProgressSink thread_sink;

}  // namespace

void install_chunk_progress_sink(ChunkProgressSink sink) { thread_sink = std::move(sink); }

void set_chunk_progress_sink(platform::Shell& shell, float floor, float ceil) {
  install_chunk_progress_sink([&shell, floor, ceil](const ChunkProgress& progress) {
    // A page that cannot be reached must not stop the recognition.
    try {
      shell.emit_all(kTranscriptionChunkEvent, ChunkProgressPayload{progress, floor, ceil});
    } catch (const std::exception& error) {
      engine::kWhisperLog.debug("Could not emit {}: {}", kTranscriptionChunkEvent.name, error.what());
    }
  });
}

void clear_chunk_progress_sink() { thread_sink = nullptr; }

void report_chunk_progress(const ChunkProgress& progress) {
  if (thread_sink) thread_sink(progress);
}

nlohmann::ordered_json to_json(const ChunkProgressPayload& report) {
  const ChunkProgress& progress = report.progress;
  nlohmann::ordered_json payload;
  payload["index"] = progress.index;
  payload["count"] = progress.count;
  payload["done_units"] = progress.done_units;
  payload["current_units"] = progress.current_units;
  payload["total_units"] = progress.total_units;
  payload["floor"] = report.floor;
  payload["ceil"] = report.ceil;
  return payload;
}

ChunkProgressTracker::ChunkProgressTracker(const std::vector<ChunkWindow>& windows) {
  weights_.reserve(windows.size());
  for (const ChunkWindow& window : windows) {
    weights_.push_back(window_weight(window));
    total_ += weights_.back();
  }
}

// The window's own weight is not yet in the done sum: with weights 30, 30 and 20, window 1 reports
// 30 done, 30 current, 80 total.
ChunkProgress ChunkProgressTracker::starting(std::size_t k) const {
  return {static_cast<std::uint32_t>(k + 1), count(), done_, weights_.at(k), total_};
}

// A lone window sends no completion report. The total is sent as the done amount, so the last
// report is full by construction.
void tick_chunk_progress(ChunkProgressTracker& tracker, std::size_t k) {
  tracker.finish(k);
  if (tracker.count() >= 2 && k + 1 == tracker.count()) {
    report_chunk_progress({tracker.count(), tracker.count(), tracker.total(), 0.0f, tracker.total()});
  }
}

}  // namespace ferrowhistle::whisper

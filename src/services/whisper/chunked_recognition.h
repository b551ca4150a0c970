#pragma once
// Recognition of whole recordings of any length. Up to one window the recording is recognised in
// one pass; beyond that it is cut into overlapping windows (chunk_windows.h), each window primed
// with the end of the text recognised before it, and the window texts are joined at their seams.
//
// The window passes are handed in, so that these rules run the same with the whisper engine and
// with a scripted pass in tests.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/engine/speech_engine.h"
#include "services/engine/take_ahead.h"
#include "services/engine/window_text.h"

namespace ferrowhistle::whisper {

template <class T>
using WindowResult = std::expected<T, engine::EngineFailure>;

// One window's text, with its word times where the pass knows them: its samples, the text
// recognised before it (absent when none) and whether more audio follows the window.
using WindowTextPass = std::function<WindowResult<engine::WindowText>(
    engine::Samples window, std::optional<std::string_view> previous_text, bool window_continues)>;

// One window's timed segments, already moved `offset_ms` into the recording; segments centred
// before `drop_before_ms` belong to the window before.
using WindowSegmentPass = std::function<WindowResult<std::vector<engine::TimedSegment>>(
    engine::Samples window, std::optional<std::string_view> previous_text, std::uint64_t offset_ms,
    std::uint64_t drop_before_ms, bool window_continues)>;

inline constexpr std::size_t kTimestampedContextChars = 600;
inline constexpr std::uint64_t kWindowSegmentMarginMs = 5000;
inline constexpr std::string_view kImportCancelled = "Import cancelled.";

// A finished take. Long takes report chunk progress to the calling thread's sink. `recognised`:
// windows recognised while the take recorded; the first windows whose samples are the same are
// taken from it instead of passed again.
WindowResult<std::string> recognise_final(engine::Samples samples, const WindowTextPass& pass,
                                          std::span<const engine::RecognisedWindow> recognised = {});

// A take or an imported file, with progress to `progress` (may be empty) and to the chunk sink.
// On a thread marked as working for a file import, a cancelled import stops the recognition
// before the next window. `recognised` as for recognise_final.
WindowResult<std::string> recognise_with_progress(engine::Samples samples, const WindowTextPass& pass,
                                                  const engine::ProgressReporter& progress,
                                                  std::span<const engine::RecognisedWindow> recognised = {});

// How many of the first windows of `samples` stand in `recognised`: the same index, length and
// digest, more audio after them, and every window before them standing too.
std::size_t standing_windows(engine::Samples samples, std::span<const engine::RecognisedWindow> recognised);

// Timed segments of a recording, for speaker labels; no progress and no cancellation.
WindowResult<std::vector<engine::TimedSegment>> recognise_timestamped(engine::Samples samples,
                                                                      const WindowSegmentPass& pass);

// A segment of a window at `start_ms`..`end_ms` within the window, moved `offset_ms` into the
// recording; absent when it has no length or is centred before `drop_before_ms`.
std::optional<engine::TimedSegment> place_window_segment(std::string text, std::uint64_t start_ms, std::uint64_t end_ms,
                                                         std::uint64_t offset_ms, std::uint64_t drop_before_ms);
// Whether a segment ending at `end_ms` lies at the end of a window of `window_ms` that more audio
// follows; such a segment may be cut off, and the filters treat it so.
bool segment_at_window_end(bool window_continues, std::uint64_t end_ms, std::uint64_t window_ms);

// The last `max_chars` characters of `context` (all of it when shorter).
std::string keep_last_chars(std::string context, std::size_t max_chars);

}  // namespace ferrowhistle::whisper

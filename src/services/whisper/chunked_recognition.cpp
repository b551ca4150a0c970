/*
 * Chooses between one pass and a window loop by the length of the recording, and turns the window
 * results into one text or one list of segments. The two text entry points share a loop that
 * reuses windows recognised earlier, passes the rest in order, reports progress and joins the
 * texts at the end. The timestamped entry point has its own loop, which needs no joining because
 * overlapping segments are divided by time. Windows must run in order, since each takes its prompt
 * from the text before it, and the first failure ends the recognition without a partial result.
 */
#include "services/whisper/chunked_recognition.h"

#include <fmt/format.h>

#include "services/engine/cancel_state.h"
#include "services/engine/engine_log.h"
#include "services/whisper/chunk_progress.h"
#include "services/whisper/chunk_windows.h"
#include "services/whisper/seam_merge.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace ferrowhistle::whisper {
namespace {

using engine::EngineError;
using engine::EngineFailure;
using engine::kWhisperLog;
using engine::Samples;

constexpr double kRate = 16000.0;

double seconds_of(std::size_t samples) { return static_cast<double>(samples) / kRate; }

Samples window_samples(Samples samples, const ChunkWindow& window) {
  return samples.subspan(window.begin, window.size());
}

// A failed window fails the whole recognition; the log says which window it was, since the text
// of every window before it is lost with it.
void log_window_failure(const std::vector<ChunkWindow>& windows, std::size_t k, std::size_t texts_before,
                        const EngineFailure& failure) {
  const ChunkWindow& window = windows[k];
  kWhisperLog.error(
      "Chunk {}/{} failed (samples {}..{}, {:.1f}s to {:.1f}s): {}; the text of {} earlier chunks is discarded", k + 1,
      windows.size(), window.begin, window.end, seconds_of(window.begin), seconds_of(window.end), failure.display(),
      texts_before);
}

// Word times are dropped here; a single pass has no seam that could need them.
WindowResult<std::string> text_of(WindowResult<engine::WindowText> window) {
  if (!window) return std::unexpected(std::move(window.error()));
  return std::move(window->text);
}

// Multiplying before dividing keeps fractions of a second: 8000 samples give 500 ms, not 0.
std::uint64_t ms_of(std::size_t samples) { return static_cast<std::uint64_t>(samples) * 1000 / 16000; }

std::string join_window_texts(const std::vector<SeamWindow>& texts) {
  if (texts.empty()) return std::string();
  if (texts.size() == 1) return texts.front().text.text;
  return merge_chunk_seam(texts);
}

// Options that set the two text passes apart. A non-null progress pointer marks the progress pass
// even when the reporter it points to is empty, so the loop tests the pointer and the reporter
// separately.
struct WindowLoop {
  const engine::ProgressReporter* progress = nullptr;  // the progress pass only
  bool log_windows = false;                            // the final pass only
  std::span<const engine::RecognisedWindow> recognised;
};

WindowResult<std::string> recognise_windows(Samples samples, const WindowTextPass& pass, const WindowLoop& loop) {
  const std::vector<ChunkWindow> windows = chunk_windows(samples.size());
  // Windows below this index take their stored text; from it on, the pass runs.
  const std::size_t standing = standing_windows(samples, loop.recognised);
  if (!loop.recognised.empty()) {
    kWhisperLog.info("{} of {} windows recognised while the take recorded; {} of them stand", loop.recognised.size(),
                     windows.size(), standing);
  }
  ChunkProgressTracker tracker(windows);
  std::vector<SeamWindow> texts;  // non-empty window texts, in window order
  for (std::size_t k = 0; k < windows.size(); ++k) {
    const ChunkWindow& window = windows[k];
    // Looked at only between windows, so a cancellation takes effect once the window in progress
    // has returned.
    if (loop.progress != nullptr && engine::file_import_cancelled_on_this_thread()) {
      return std::unexpected(EngineFailure{EngineError::Transcription, std::string(kImportCancelled)});
    }
    if (loop.log_windows) {
      kWhisperLog.info("Final chunk {}: samples {}..{} ({:.1f}s)", texts.size() + 1, window.begin, window.end,
                       seconds_of(window.size()));
    }
    // This view points into the last element of texts, so it must not be used after the push_back
    // below, which may move the elements.
    const std::optional<std::string_view> previous =
        texts.empty() ? std::nullopt : std::optional<std::string_view>(texts.back().text.text);
    // The fraction is the middle of the window's share: the second of four windows reports 1.5 / 4
    // = 0.375.
    if (loop.progress != nullptr && *loop.progress) {
      const float fraction = (static_cast<float>(k) + 0.5f) / static_cast<float>(windows.size());
      (*loop.progress)(fraction, fmt::format("Processing chunk {}/{}...", k + 1, windows.size()));
    }
    if (windows.size() >= 2) report_chunk_progress(tracker.starting(k));

    // The stored text is copied, as the span is read-only. A reused window still becomes the
    // prompt of the next one and still counts in the progress.
    auto text = k < standing ? WindowResult<engine::WindowText>(
                                   engine::WindowText(loop.recognised[k].text, loop.recognised[k].word_times))
                             : pass(window_samples(samples, window), previous, window.end < samples.size());
    if (!text) {
      log_window_failure(windows, k, texts.size(), text.error());
      return std::unexpected(text.error());
    }
    // A window without text is left out, so the next prompt is the last text that was not empty.
    // The times kept are those of the window in the recording, 25000 to 55000 ms for a full second
    // window.
    if (!text->text.empty()) texts.push_back(SeamWindow{std::move(*text), ms_of(window.begin), ms_of(window.end)});
    tick_chunk_progress(tracker, k);
  }
  if (loop.progress != nullptr && *loop.progress) (*loop.progress)(1.0f, std::nullopt);
  return join_window_texts(texts);
}

}  // namespace

// The centre decides which window owns a segment. With offset 25000 and limit 30000, a segment at
// 4000..5000 is centred at 29500 and dropped, while 4000..7000 is centred at 30500 and kept.
// Testing the length first keeps the unsigned subtraction from wrapping.
std::optional<engine::TimedSegment> place_window_segment(std::string text, std::uint64_t start_ms, std::uint64_t end_ms,
                                                         std::uint64_t offset_ms, std::uint64_t drop_before_ms) {
  const std::uint64_t start = start_ms + offset_ms;
  const std::uint64_t end = end_ms + offset_ms;
  if (end <= start || start + (end - start) / 2 < drop_before_ms) return std::nullopt;
  return engine::TimedSegment{std::move(text), start, end};
}

// In a 30000 ms window an end at 25000 counts and one at 24999 does not. The margin is added to
// the end rather than taken from the window, which would wrap for a window shorter than the
// margin.
bool segment_at_window_end(bool window_continues, std::uint64_t end_ms, std::uint64_t window_ms) {
  return window_continues && end_ms + kWindowSegmentMarginMs >= window_ms;
}

// Counts characters rather than bytes, so the cut cannot split a multi-byte UTF-8 character.
std::string keep_last_chars(std::string context, std::size_t max_chars) {
  const std::size_t chars = utf8::scalar_count(context);
  if (chars <= max_chars) return context;
  return std::string(utf8::skip_chars(context, chars - max_chars));
}

std::size_t standing_windows(Samples samples, std::span<const engine::RecognisedWindow> recognised) {
  if (samples.size() <= kTextSinglePassSamples) return 0;
  const std::vector<ChunkWindow> windows = chunk_windows(samples.size());
  std::size_t k = 0;
  for (; k < recognised.size() && k < windows.size(); ++k) {
    const ChunkWindow& window = windows[k];
    const engine::RecognisedWindow& done = recognised[k];
    // The last window never stands, because it reaches the end of the recording; it is always
    // passed anew as one that no audio follows. Of the three windows in 1000000 samples, at most
    // two can stand. The digest is compared last, so the samples are read only when the cheaper
    // checks agree.
    if (done.index != k || done.samples != window.size() || window.end >= samples.size() ||
        done.digest != engine::window_digest(window_samples(samples, window))) {
      // Stops at the first mismatch, even if later windows would match, because their text was
      // recognised after a different beginning.
      break;
    }
  }
  return k;
}

WindowResult<std::string> recognise_final(Samples samples, const WindowTextPass& pass,
                                          std::span<const engine::RecognisedWindow> recognised) {
  if (samples.empty()) return std::string();
  if (samples.size() <= kTextSinglePassSamples) {
    kWhisperLog.info("Final transcription: single pass ({:.1f}s)", seconds_of(samples.size()));
    return text_of(pass(samples, std::nullopt, false));
  }
  kWhisperLog.info("Final transcription: chunked ({:.1f}s, {}s chunks, {}s overlap)", seconds_of(samples.size()),
                   kChunkWindowSeconds, kChunkOverlapSeconds);
  return recognise_windows(samples, pass, {.log_windows = true, .recognised = recognised});
}

WindowResult<std::string> recognise_with_progress(Samples samples, const WindowTextPass& pass,
                                                  const engine::ProgressReporter& progress,
                                                  std::span<const engine::RecognisedWindow> recognised) {
  if (samples.empty()) return std::string();
  if (samples.size() <= kTextSinglePassSamples) {
    kWhisperLog.info("Progress transcription: beam-search single pass ({:.1f}s)", seconds_of(samples.size()));
    if (progress) progress(0.5f, "Transcribing...");
    auto text = pass(samples, std::nullopt, false);
    // Completion is reported only for a successful pass; a failure leaves the progress at one
    // half.
    if (text && progress) progress(1.0f, std::nullopt);
    return text_of(std::move(text));
  }
  kWhisperLog.info("Progress transcription: beam-search chunked ({:.1f}s, {} chunks, {}s overlap)",
                   seconds_of(samples.size()), chunk_windows(samples.size()).size(), kChunkOverlapSeconds);
  // The reporter's address is passed even if it is empty, which keeps the cancellation check
  // active.
  return recognise_windows(samples, pass, {.progress = &progress, .recognised = recognised});
}

WindowResult<std::vector<engine::TimedSegment>> recognise_timestamped(Samples samples, const WindowSegmentPass& pass) {
  if (samples.empty()) return std::vector<engine::TimedSegment>{};
  if (samples.size() <= kTimestampedSinglePassSamples) {
    kWhisperLog.info("Timestamped transcription: single pass ({:.1f}s)", seconds_of(samples.size()));
    return pass(samples, std::nullopt, 0, 0, false);
  }
  kWhisperLog.info("Timestamped transcription: chunked ({:.1f}s, {}s chunks, {}s overlap)", seconds_of(samples.size()),
                   kChunkWindowSeconds, kChunkOverlapSeconds);
  const std::vector<ChunkWindow> windows = chunk_windows(samples.size());
  std::vector<engine::TimedSegment> result;
  std::string context;  // recent text, the next window's prompt tail
  std::size_t windows_with_segments = 0;
  for (std::size_t k = 0; k < windows.size(); ++k) {
    const ChunkWindow& window = windows[k];
    const std::uint64_t offset_ms = ms_of(window.begin);
    // For the second window this is 25000 + 5000 = 30000 ms, where the first window ends, so the
    // overlap is left to the earlier window.
    const std::uint64_t drop_before_ms = k == 0 ? 0 : offset_ms + kWindowSegmentMarginMs;
    const std::optional<std::string_view> previous =
        text::trim_white_space(context).empty() ? std::nullopt : std::optional<std::string_view>(context);
    // The pass must apply the offset and the limit itself; the loop appends what it returns
    // unchanged.
    auto segments =
        pass(window_samples(samples, window), previous, offset_ms, drop_before_ms, window.end < samples.size());
    if (!segments) {
      log_window_failure(windows, k, windows_with_segments, segments.error());
      return std::unexpected(segments.error());
    }
    // The context stays as it was, so the next window is primed with the older text.
    if (segments->empty()) continue;
    ++windows_with_segments;
    for (engine::TimedSegment& segment : *segments) {
      if (!context.empty()) context += ' ';
      // The text has to be copied into the context before the segment is moved into the result.
      context += segment.text;
      result.push_back(std::move(segment));
    }
    // Trimming after each window keeps the prompt bounded however long the recording is.
    context = keep_last_chars(std::move(context), kTimestampedContextChars);
  }
  return result;
}

}  // namespace ferrowhistle::whisper

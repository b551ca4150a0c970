/*
 * Detects speaker turns and recognises timed text side by side, then decides whether the turns are
 * good enough to label the text. Each worker thread writes one result variable of its own, and
 * both are read only after the joins, so they need no lock. Text reaches its speakers by
 * timestamps first, then by recognising each turn alone, and last by handing only the turns back
 * to the caller. An engine slot can change between two locks, so it is tested for an engine after
 * each one.
 */
#include "services/diarization/labelled_recognition.h"

#include <chrono>
#include <exception>
#include <thread>

#include "core/log.h"
#include "services/diarization/turn_confidence.h"
#include "services/engine/cancel_state.h"
#include "services/engine/timed_transcript.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace ferrowhistle::diarization {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::diarization::labelled_recognition"};

constexpr std::size_t kContextChars = 600;

using TimedResult = std::expected<std::vector<engine::TimedSegment>, std::string>;

// What the detection thread found; an empty slot is not an error.
struct EngineMissing {};
using DetectionResult = std::variant<EngineMissing, Turns, std::string>;

// Turns milliseconds into a sample index, 16 samples to the millisecond, held within the
// recording. Comparing by division first keeps ms * 16 from overflowing. With 1000 samples the
// limit is 62: 62 ms gives 992, and 63 ms gives 1000, the end.
std::uint64_t sample_index(std::uint64_t ms, std::uint64_t sample_count) {
  constexpr std::uint64_t kPerMs = 16;
  if (ms > sample_count / kPerMs) return sample_count;
  return std::min(sample_count, ms * kPerMs);
}

// The slot stays locked from setting the speaker count to the end of detection, so no other user
// of the slot can change the count in between.
DetectionResult detect_turns(const EngineSlot& slot, engine::Samples samples,
                             std::optional<std::uint32_t> speaker_count) {
  auto engine = slot->lock();
  if (!*engine) return EngineMissing{};
  (*engine)->set_speaker_count(speaker_count);
  auto turns = (*engine)->detect_speaker_turns(samples);
  if (!turns) return turns.error();
  return std::move(*turns);
}

TimedResult timestamped_pass(const EngineSlot& slot, engine::Samples samples) {
  auto engine = slot->lock();
  // This error does not end the labelling by itself: transcribe_speaker_segments answers it with
  // per-turn recognition, if the slot holds an engine by then.
  if (!*engine) return std::unexpected("Engine not initialized for speaker segments");
  return engine::transcribe_timestamped_with_fallback(**engine, samples);
}

// Runs `work` on a thread of its own; an exception that escapes it becomes `fallback`.
template <class Result, class Work>
std::thread start_worker(Result& result, Result fallback, Work work) {
  // The thread writes through a reference, so the caller must join it before result goes out of
  // scope. Without the catch, an exception leaving the thread would end the whole program.
  return std::thread([&result, fallback = std::move(fallback), work = std::move(work)]() mutable {
    try {
      result = work();
    } catch (...) {
      result = std::move(fallback);
    }
  });
}

FileLabelOutcome no_labels() { return {FileLabelOutcome::NoLabels{std::string(kSpeakerLabelWarning)}}; }

}  // namespace

// An engine error on one turn gives up all blocks, while a turn without text is only skipped. If
// no turn gives text, that is an error too, so a successful result is never empty.
std::expected<Blocks, std::string> transcribe_per_turn(const engine::SpeechEngine& engine, engine::Samples samples,
                                                       const Turns& turns, bool long_recording) {
  if (long_recording) {
    kLog.info(
        "Long speaker-labeled audio ({:.1f}s): falling back to per-turn transcription after timestamp "
        "alignment failed",
        static_cast<double>(samples.size()) / 16000.0);
  }
  Blocks blocks;
  std::string context;
  for (const auto& turn : turns) {
    const std::uint64_t from = sample_index(turn.start_ms, samples.size());
    const std::uint64_t to = sample_index(turn.end_ms, samples.size());
    // A turn that starts past the end of the audio has both ends held to the sample count and is
    // dropped here, which also keeps the subtraction below from wrapping.
    if (from >= to) continue;
    const engine::Samples range = samples.subspan(from, to - from);
    // This is a view into context, so context may change only after the engine call below has
    // returned.
    const std::string_view prior = text::trim_white_space(context);
    auto recognised =
        long_recording || prior.empty() ? engine.transcribe(range) : engine.transcribe_with_context(range, prior);
    if (!recognised) return std::unexpected(recognised.error());
    const std::string_view text = text::trim_white_space(*recognised);
    if (text.empty()) continue;
    append_to_speaker_block(blocks, turn.speaker, text);
    // Long recordings are recognised without context, so none is gathered for them.
    if (long_recording) continue;
    if (!context.empty()) context.push_back(' ');
    context += text;
    const std::size_t chars = utf8::scalar_count(context);
    // Drops the oldest text and keeps the last 600 characters: at 650, the first 50 go. The count
    // is of characters, so it is turned into bytes before erasing and no character is cut in two.
    if (chars > kContextChars) context.erase(0, utf8::prefix_bytes(context, chars - kContextChars));
  }
  if (blocks.empty()) return std::unexpected("No speaker segments could be transcribed");
  return blocks;
}

std::expected<Blocks, std::string> transcribe_speaker_segments(const engine::SpeechEngine& engine,
                                                               engine::Samples samples, const Turns& turns,
                                                               bool long_recording, const TimedResult& timestamped) {
  if (!timestamped) {
    kLog.warn("Timestamped transcript unavailable; falling back to per-turn transcription: {}", timestamped.error());
    return transcribe_per_turn(engine, samples, turns, long_recording);
  }
  if (timestamped->empty()) {
    kLog.warn("Timestamped transcript returned no segments; falling back to per-turn transcription");
    return transcribe_per_turn(engine, samples, turns, long_recording);
  }
  // Mapping by timestamps needs no further recognition, so it is tried before the slower
  // turn-by-turn way; its failure is logged and not returned.
  auto mapped = map_segments_to_speakers(*timestamped, turns);
  if (mapped) return mapped;
  kLog.warn("{}", mapped.error());
  return transcribe_per_turn(engine, samples, turns, long_recording);
}

FileLabelOutcome diarize_and_transcribe_file(const EngineSlot& main_engine, const EngineSlot& diarization_engine,
                                             engine::Samples samples, std::optional<std::uint32_t> speaker_count) {
  kLog.info("Running speaker diarization and timestamped transcription in parallel");
  const auto started = std::chrono::steady_clock::now();
  // The mark belongs to the calling thread, so it is read here, before the workers start. Null
  // means that no import is running on this thread, and the workers then go unmarked.
  const engine::CancelState* import_cancels = engine::file_import_of_this_thread();

  DetectionResult detection = EngineMissing{};
  TimedResult timed = std::unexpected(std::string());
  // Both threads carry the caller's import mark, so that a cancel of the import ends both.
  std::thread detection_thread =
      start_worker(detection, DetectionResult{std::string("diarization worker panicked")}, [&] {
        // Declared outside the if so that the mark lasts until the detection call has returned.
        std::optional<engine::FileImportThreadMark> mark;
        if (import_cancels != nullptr) mark.emplace(*import_cancels);
        return detect_turns(diarization_engine, samples, speaker_count);
      });
  std::thread timed_thread =
      start_worker(timed, TimedResult{std::unexpected("timestamped transcription worker panicked")}, [&] {
        std::optional<engine::FileImportThreadMark> mark;
        if (import_cancels != nullptr) mark.emplace(*import_cancels);
        return timestamped_pass(main_engine, samples);
      });
  // Both joins must come before any return below, since the workers use this function's locals by
  // reference.
  detection_thread.join();
  timed_thread.join();
  kLog.info("Parallel diarization/timestamped transcription completed in {:.1f}s",
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());

  if (std::holds_alternative<EngineMissing>(detection)) {
    kLog.warn("Diarization engine not available after initialization");
    return no_labels();
  }
  if (const auto* error = std::get_if<std::string>(&detection)) {
    kLog.warn("Diarization failed, using normal transcription: {}", *error);
    return no_labels();
  }
  const Turns& detected = std::get<Turns>(detection);
  // Asked of the turns as detected, before smoothing. With a single speaker the timed text is
  // dropped as well and the caller recognises the file normally.
  if (!has_two_speakers(detected)) {
    kLog.info("Diarization found only 1 speaker, using normal transcription");
    return no_labels();
  }
  const std::uint64_t sample_count = samples.size();
  const bool long_recording = is_long_recording(sample_count);
  Turns turns = smooth_speaker_turns(sample_count, detected);
  // Confidence is judged on the smoothed turns, the same ones that the text is mapped to later. A
  // reason given here ends the labelling unless the override accepts the statistics of these
  // turns.
  if (auto reason = check_speaker_label_confidence(sample_count, turns)) {
    if (!long_recording_override_applies(speaker_turn_stats(sample_count, turns))) {
      kLog.warn("Speaker labels skipped after confidence check: {}", *reason);
      return no_labels();
    }
    kLog.info("Continuing long imported speaker labeling with lower-confidence turns: {}", *reason);
  }
  if (long_recording) {
    // The reason is only logged; the turns are used unchanged.
    if (auto reason = dominant_speaker_reason(turns)) {
      kLog.info("Speaker turn distribution warning ignored for timestamp alignment: {}", *reason);
    }
  }

  // The timestamped pass has let go of this lock, so the slot may have been emptied since and is
  // tested again. The lock is then held to the end, through any per-turn recognition.
  auto engine = main_engine->lock();
  if (!*engine) {
    kLog.warn("Primary engine not initialized for speaker segments");
    return no_labels();
  }
  auto blocks = transcribe_speaker_segments(**engine, samples, turns, long_recording, timed);
  if (blocks) return {FileLabelOutcome::Segments{std::move(*blocks)}};
  kLog.warn("Primary transcription of speaker turns failed; will map final transcript from detected turns: {}",
            blocks.error());
  return {FileLabelOutcome::TurnsOnly{std::move(turns)}};
}

}  // namespace ferrowhistle::diarization

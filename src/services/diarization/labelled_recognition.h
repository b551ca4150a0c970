#pragma once
// Speaker-labelled recognition of one recording: the speaker-label engine finds who spoke when,
// the main engine what was said, and the mapping joins the two. No thread here ever holds both
// engine slots' locks.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/diarization/speaker_mapping.h"
#include "services/engine/speaker_segments.h"
#include "services/engine/speech_engine.h"

namespace ferrowhistle::diarization {

// The one text about speaker labels that reaches the user.
inline constexpr std::string_view kSpeakerLabelWarning = engine::kSpeakerLabelFailureWarning;

// What a file import does next after the speaker-label step.
struct FileLabelOutcome {
  // Speaker labels are done; no further recognition is needed.
  struct Segments {
    Blocks blocks;
  };
  // Recognise the whole file, then spread its text over these (smoothed) turns with
  // map_transcript_to_speaker_turns.
  struct TurnsOnly {
    Turns turns;
  };
  // Recognise normally and show the warning.
  struct NoLabels {
    std::string warning;
  };
  std::variant<Segments, TurnsOnly, NoLabels> value;
};

// Runs turn detection and a timestamped recognition pass on two threads at once (the recognition
// thread carries the caller's file-import mark), then smooths and checks the turns and maps the
// text onto them. Blocks until both threads are done; never fails.
FileLabelOutcome diarize_and_transcribe_file(const EngineSlot& main_engine, const EngineSlot& diarization_engine,
                                             engine::Samples samples, std::optional<std::uint32_t> speaker_count);

// Blocks from the timestamped transcript, else by recognising each turn on its own. The engine is
// locked by the caller.
std::expected<Blocks, std::string> transcribe_speaker_segments(
    const engine::SpeechEngine& engine, engine::Samples samples, const Turns& turns, bool long_recording,
    const std::expected<std::vector<engine::TimedSegment>, std::string>& timestamped);

// Recognises every turn on its own; short recordings give each turn the text before it as context.
std::expected<Blocks, std::string> transcribe_per_turn(const engine::SpeechEngine& engine, engine::Samples samples,
                                                       const Turns& turns, bool long_recording);

// How a dictation take's speaker-label step ended.
struct TakeLabelOutcome {
  struct Segments {
    Blocks blocks;
  };
  // No labels; the take keeps its recognised text and shows the warning.
  struct NoLabels {
    std::string warning;
  };
  // The take cannot go on (the error text ends the pipeline).
  struct Failed {
    std::string error;
  };
  std::variant<Segments, NoLabels, Failed> value;
};

// Gives the take's 16 kHz samples for detection and recognition, or the resampling error, which
// ends the take as "Diarization resampling failed: {error}". Called with the speaker-label
// engine's slot locked, after it was found filled.
using TakeAudioPreparer = std::function<std::expected<std::vector<float>, std::string>()>;

// The speaker-label step of a dictation take, one engine at a time: detection under the
// speaker-label engine's lock, then recognition along the turns under the main engine's lock,
// falling back to spreading `recognised_text` (the take's text before clean-up) over the turns.
TakeLabelOutcome diarize_and_transcribe_take(const EngineSlot& main_engine, const EngineSlot& diarization_engine,
                                             const TakeAudioPreparer& prepare_audio,
                                             std::optional<std::uint32_t> speaker_count,
                                             std::string_view recognised_text);

}  // namespace ferrowhistle::diarization

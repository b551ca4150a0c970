#pragma once
// The one interface through which every speech engine is reached. AppState keeps engines as
// std::unique_ptr<SpeechEngine>; callers hold the slot's lock for a whole call, so an engine
// serves one call at a time.
//
// Audio is mono 32-bit float in [-1, 1] at 16000 Hz, one contiguous read-only slice; an empty
// slice is allowed everywhere. A failed operation answers the display text of an EngineFailure
// and leaves the engine usable.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/engine/engine_error.h"
#include "services/engine/take_ahead.h"

namespace ferrowhistle::engine {

// Milliseconds from the start of the audio; producers keep end_ms > start_ms.
struct TimedSegment {
  std::string text;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
};

struct SpeakerTurn {
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  std::uint32_t speaker = 0;
};

// One block of transcript text spoken by one speaker.
struct SpeakerSegment {
  std::uint32_t speaker = 0;
  std::string text;

  friend bool operator==(const SpeakerSegment&, const SpeakerSegment&) = default;
};

// The speech the language is found in for "auto": its first three seconds at 16 kHz.
inline constexpr std::size_t kLanguageSpeechSamples = 3 * 16000;

// Value or the display text of an EngineFailure.
template <class T>
using EngineResult = std::expected<T, std::string>;

using Samples = std::span<const float>;

// Progress fraction 0.0..1.0 and an optional status text. Borrowed for one call and invoked on
// the thread that runs the pass, which waits for it to return.
using ProgressReporter = std::function<void(float fraction, std::optional<std::string_view> status)>;

// The decoder's prompt terms: the comma-separated list every model gets, and the longer one (built-in
// names and the preloaded edition terms) that a small model draws on instead.
struct PromptTerms {
  std::optional<std::string> text;
  std::optional<std::string> small_model_text;
};

class SpeechEngine {
 public:
  virtual ~SpeechEngine() = default;

  // Recognition operations only read the engine; every pass keeps nothing for the next one.
  virtual EngineResult<std::string> transcribe(Samples samples) const = 0;
  // previous_text: what was recognised just before this audio, used to prime the decoder.
  virtual EngineResult<std::string> transcribe_with_context(Samples samples,
                                                            std::optional<std::string_view> previous_text) const = 0;
  virtual EngineResult<std::vector<TimedSegment>> transcribe_timestamped(Samples samples) const = 0;
  virtual EngineResult<std::vector<SpeakerTurn>> detect_speaker_turns(Samples samples) const = 0;
  virtual EngineResult<std::string> transcribe_with_progress(Samples samples,
                                                             const ProgressReporter& progress) const = 0;

  // Settings kept between calls; callers hold the slot's lock for these too.
  // language: as the pages send it ("en" by default, "auto" or blank asks for detection).
  virtual void set_language(std::string language) = 0;
  // The prompt term lists; an absent text clears it.
  virtual void set_prompt_terms(PromptTerms terms) = 0;
  // Expected number of speakers; absent means automatic.
  virtual void set_speaker_count(std::optional<std::uint32_t> count) = 0;
  // Whether the decoded text gets the medical repeat fixes: the edition's dictionary is the
  // healthcare one.
  virtual void set_medical_fixes(bool on) = 0;

  // Whether the passes find the language themselves ("auto" on a model of many languages): each
  // take's in that take, each other recording's in that recording.
  virtual bool detects_language() const { return false; }
  // Finds the language of `take` in `speech` (the first kLanguageSpeechSamples of the take's speech,
  // as prepared for recognition) on the engine's own time and returns at once; the take's passes
  // use what it found. Dropped with the take.
  virtual void detect_language_ahead(std::shared_ptr<TakeAhead> take, std::vector<float> speech) const {
    (void)take;
    (void)speech;
  }
  // Recognises window `index` of `take` (its samples as the take's recognition will cut them) on
  // the engine's own time and returns at once; the stop takes its text when the take's samples
  // there are the same. Windows are handed in order from the first; dropped with the take.
  virtual void recognise_window_ahead(std::shared_ptr<TakeAhead> take, std::size_t index,
                                      std::vector<float> window) const {
    (void)take;
    (void)index;
    (void)window;
  }
  // A finished dictation take, using what was worked out for it while it recorded (`ahead`, may be
  // null); `progress` may be null. An engine that works nothing out ahead recognises it as any
  // recording.
  virtual EngineResult<std::string> transcribe_take(Samples samples, TakeAhead* ahead,
                                                    const ProgressReporter* progress) const {
    (void)ahead;
    const ProgressReporter unreported = [](float, std::optional<std::string_view>) {};
    return transcribe_with_progress(samples, progress != nullptr ? *progress : unreported);
  }

  // Asked from another thread when a call has run past its deadline: the call running now ends at
  // its next step and answers a failure, and so does every pass begun before `resume_calls`. An
  // engine that cannot stop a call lets it run.
  virtual void abandon_calls() const {}
  virtual void resume_calls() const {}
  // Whether the engine computes on a GPU.
  virtual bool on_gpu() const { return false; }
};

}  // namespace ferrowhistle::engine

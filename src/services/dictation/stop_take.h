#pragma once
// Ending a take: the microphone runs on for a moment and is switched off, the engine and the
// edition dictionary are made ready, the take is checked for usable sound and handed to the
// post-stop pipeline on the blocking pool.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform_words.h"
#include "services/dictation/post_stop_take.h"
#include "services/dictation/press_rule.h"
#include "services/dictation/press_texts.h"
#include "services/dictation/recognition_deadline.h"
#include "services/dictation/speaker_label_readiness.h"
#include "services/dictation/stop_options.h"
#include "services/dictation/transcription_result.h"
#include "util/edition.h"

namespace ferrowhistle {
struct AppState;
class TaskRuntime;
}  // namespace ferrowhistle
namespace ferrowhistle::audio {
class Microphone;
}  // namespace ferrowhistle::audio
namespace ferrowhistle::audit {
class EditionState;
}  // namespace ferrowhistle::audit
namespace ferrowhistle::cleanup {
struct CleanupSettings;
class CleanupCaches;
}  // namespace ferrowhistle::cleanup
namespace ferrowhistle::engine {
struct TakeProgress;
}  // namespace ferrowhistle::engine
namespace ferrowhistle::paste {
struct PasteState;
}  // namespace ferrowhistle::paste
namespace ferrowhistle::platform {
class Clipboard;
class Shell;
}  // namespace ferrowhistle::platform

namespace ferrowhistle::dictation {

struct DictationState;
struct Recording;

inline constexpr std::string_view kNotRecordingText = "Not currently recording";
inline constexpr std::string_view kNoAudioText = "No audio recorded";
inline constexpr std::string_view kTooQuietText =
    text::joined<"Audio too quiet. The microphone may not be working. Check its input level in ",
                 platform::words::kSoundSettings, ".">;
inline constexpr std::string_view kNotReadyHeadline =
    "This recording could not be transcribed because Ferrowhistle was not ready.";
// A take whose microphone stopped by itself before it sent any sound (its device was pulled out).
inline constexpr std::string_view kMicrophoneStoppedEmptyText =
    "The microphone stopped before it sent any sound, so nothing was recorded. Check that it is connected, then "
    "press again.";
inline constexpr float kQuietRms = 0.001f;

// The speaker-label area as a stop sees it, so that a take can be stopped without that area; a
// missing readiness check counts as not ready.
struct SpeakerLabelHooks {
  std::function<bool()> ready;
  std::function<std::expected<void, std::string>()> prepare;
};

// Switches the microphone off when dropped while the take still records, so that no way out of
// a stop leaves it on.
class ReleaseGuard {
 public:
  ReleaseGuard(Recording& recording, audio::Microphone& microphone) : recording_(recording), microphone_(microphone) {}
  ~ReleaseGuard();
  ReleaseGuard(const ReleaseGuard&) = delete;
  ReleaseGuard& operator=(const ReleaseGuard&) = delete;

 private:
  Recording& recording_;
  audio::Microphone& microphone_;
};

// What a take whose microphone stopped by itself while it recorded (its device was pulled out, its
// sound server ended) says with its text: "The microphone stopped after 1.5 s; the rest was not
// recorded."
std::string microphone_stopped_note(double kept_seconds);

// At a stop's press: kNothingRecordedText when the take holds no sound, with the log saying why;
// nothing when it recorded.
std::optional<std::string> nothing_recorded(const Recording& recording, audio::Microphone& microphone);

// Ending a take. `clipboard` is the clipboard that shortcuts inserted by voice read;
// `recognition_limits` bounds the take's recognition.
class TakeStop {
 public:
  TakeStop(AppState& state, engine::TakeProgress& takes, paste::PasteState& paste, DictationState& dictation,
           const cleanup::CleanupSettings& cleanup, audit::EditionState& editions, cleanup::CleanupCaches& caches,
           platform::Shell& shell, TaskRuntime& runtime, platform::Clipboard& clipboard,
           SpeakerLabelHooks speaker_labels, RecognitionLimitsFor recognition_limits = recognition_limits_now,
           std::string_view application_id = edition::application_id())
      : state_(state),
        takes_(takes),
        paste_(paste),
        dictation_(dictation),
        cleanup_(cleanup),
        editions_(editions),
        caches_(caches),
        shell_(shell),
        runtime_(runtime),
        clipboard_(clipboard),
        speaker_labels_(std::move(speaker_labels)),
        recognition_limits_(std::move(recognition_limits)),
        application_id_(application_id) {}

  // Claims the take (a second stop, or a stop while the watchdog acts, answers "Not currently
  // recording"), collects it, runs the post-stop pipeline on the blocking pool and answers its
  // result. A take that fails after its audio was captured, other than for holding no speech, is
  // kept as a file and the sentence says where.
  std::expected<TranscriptionResult, std::string> stop(const StopOptions& options) const;

  // Steps up to the hand-over: the caller has claimed `take_processing` and owns `guard`, which
  // is engaged once the tail wait begins. Answers the take for the pipeline or the sentence for
  // the user (a take the engine or the dictionary was not ready for is kept as a file first).
  std::expected<PostStopTake, std::string> collect(const StopOptions& options,
                                                   std::optional<ReleaseGuard>& guard) const;

 private:
  std::expected<std::optional<std::string>, std::string> make_ready() const;
  // Speaker labels only when asked for and the engine could be made ready; otherwise the warning
  // the result will carry.
  void settle_speaker_labels(PostStopTake& take) const;

  AppState& state_;
  engine::TakeProgress& takes_;
  paste::PasteState& paste_;
  DictationState& dictation_;
  const cleanup::CleanupSettings& cleanup_;
  audit::EditionState& editions_;
  cleanup::CleanupCaches& caches_;
  platform::Shell& shell_;
  TaskRuntime& runtime_;
  platform::Clipboard& clipboard_;
  SpeakerLabelHooks speaker_labels_;
  RecognitionLimitsFor recognition_limits_;
  std::string_view application_id_;
};

}  // namespace ferrowhistle::dictation

#pragma once
// Beginning a take: the checks that may refuse it, switching the microphone on, resetting the
// per-take state and starting what runs while it records.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform_words.h"
#include "services/app_state/app_state.h"
#include "services/dictation/press_texts.h"
#include "services/dictation/take_capture.h"
#include "services/dictation/take_preparation_worker.h"
#include "util/edition.h"

namespace ferrowhistle {
class TaskRuntime;
}  // namespace ferrowhistle
namespace ferrowhistle::engine {
struct TakeProgress;
}  // namespace ferrowhistle::engine
namespace ferrowhistle::paste {
struct PasteState;
}  // namespace ferrowhistle::paste

namespace ferrowhistle::platform {
class Shell;
class Accessibility;
class AudioInputHost;
}  // namespace ferrowhistle::platform

namespace ferrowhistle::dictation {

struct DictationState;

inline constexpr std::string_view kAccessibilityText =
    text::joined<"Voice typing into other apps needs ", platform::words::kTypingNeeds,
                 ", which this session does not have.">;
inline constexpr std::string_view kAlreadyRecordingText = "Already recording";
inline constexpr std::string_view kNoRecorderText = "Audio recorder not initialized";

struct TakeStartOptions {
  // Started from the recording shortcut; the text goes to another application.
  bool system_recording = false;
  // The microphone in place has recorded into the take since a press during the program's start
  // (and may record still): its samples are kept and it is not switched on again.
  bool adopting_recorded = false;
};

// Starting a take. Without the desktop's permission for synthetic keys a shortcut take that is
// to be pasted does not start, unless it has recorded already: then its paste fails instead, and
// leaves the text on the clipboard. While the speech engine is still starting the take records at
// once (the microphone does not need the engine) and the stop waits for the engine; the pill says
// so. `audio` opens a microphone for a take that finds none open: the engine start has not opened
// one yet, or found none while the sound system was silent.
class TakeStart {
 public:
  TakeStart(EngineSlot engine_slot, DatabaseSlot db_slot, engine::TakeProgress& takes, paste::PasteState& paste,
            DictationState& dictation, platform::Shell& shell, TaskRuntime& runtime,
            platform::Accessibility& accessibility, const platform::AudioInputHost& audio,
            std::string_view application_id = edition::application_id())
      : engine_(std::move(engine_slot)),
        db_(std::move(db_slot)),
        takes_(takes),
        paste_(paste),
        dictation_(dictation),
        shell_(shell),
        runtime_(runtime),
        accessibility_(accessibility),
        audio_(audio),
        application_id_(application_id) {}

  // Starts a take, or answers the one sentence for the user. Two starts at once never both pass:
  // the check and the setting of `is_recording` are one critical section. Blocks for the
  // microphone (at most 5 s, and its opening when none is open). An engine the idle unload dropped
  // is loaded again on the blocking pool once the microphone records, so that the speech from the
  // press on is the take's; the stop waits for it.
  std::expected<void, std::string> start(TakeStartOptions options) const;

  // Whether a press would find a speech engine for its take: one was ready (and is loaded, or can
  // be loaded again), or one is on its way.
  bool can_start() const;
  // False once the last try to open a microphone found none and none was opened since: a press
  // would not record.
  bool has_microphone() const;

 private:
  // What the checks before the microphone found of the engine.
  struct EngineReadiness {
    bool coming = false;   // still starting: the stop waits for its first load
    bool to_load = false;  // dropped by the idle unload: loaded again while the take records
  };
  // The checks before the microphone is touched.
  std::expected<EngineReadiness, std::string> prepare(TakeStartOptions options) const;
  // Loads the dropped engine again on the blocking pool, with the edition's fixes of `category`.
  void load_engine_meanwhile(std::optional<std::string> category) const;
  // The edition's dictionary in place and its fixes on the engine. Checked once the microphone
  // records: putting the dictionary in place the first time takes a while on a busy machine.
  // The answer is the dictionary's category.
  std::expected<std::optional<std::string>, std::string> apply_edition_dictionary() const;
  // A microphone for a take that finds none open: before the engine start opened the one the pages
  // chose, or after it found none (the sound system answered only later), or after the one in
  // place went away. The device the pages asked for last, else the system's default, looked for
  // again where none of them opens; the press's sentence when none could be opened.
  std::expected<void, std::string> open_microphone_if_none() const;
  // The microphone in place answered that it could not start (its device went away since it was
  // opened, its sound server ended): it is closed, and the device the pages asked for last is opened
  // anew, else the system's default, and started.
  std::expected<void, TakeCaptureFailure> open_microphone_anew(const TakeCaptureFailure& failure) const;
  // Tells the pill that the engine is getting ready, and again once it is.
  void show_engine_getting_ready() const;
  // What the engine is given while the take records: its first seconds of speech when it finds the
  // language itself, and each complete window, so that the stop's recognition has less to do.
  TakePreparationWorker::HandOver hand_over() const;

  EngineSlot engine_;
  DatabaseSlot db_;
  engine::TakeProgress& takes_;
  paste::PasteState& paste_;
  DictationState& dictation_;
  platform::Shell& shell_;
  TaskRuntime& runtime_;
  platform::Accessibility& accessibility_;
  const platform::AudioInputHost& audio_;
  std::string_view application_id_;
};

}  // namespace ferrowhistle::dictation

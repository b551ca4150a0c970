#include "services/dictation/start_take.h"

#include <variant>

#include "core/log.h"
#include "platform/desktop_services.h"
#include "services/dictation/live_feedback.h"
#include "services/dictation/partial_text_channel.h"
#include "services/dictation/take_capture.h"
#include "services/dictation/take_preparation_worker.h"
#include "services/dictionary/edition_dictionary.h"
#include "services/engine/speech_engine.h"
#include "services/engine_init/engine_reload.h"

namespace ferrowhistle::dictation {
namespace {

constexpr log::Logger kLog{"ferrowhistle::commands::transcription"};

using StartResult = std::expected<void, std::string>;

StartResult refuse(std::string_view text) { return std::unexpected(std::string(text)); }

// Marks the take as recording unless one already is, in one critical section.
bool claim_recording(Recording& recording) {
  auto claimed = recording.is_recording->lock();
  if (*claimed) return false;
  *claimed = true;
  return true;
}

StartResult switch_microphone_on(Recording& recording, audio::Microphone& microphone) {
  auto started = start_take_capture(recording, microphone);
  if (started) return {};
  recording.is_recording->set(false);
  if (std::holds_alternative<NoCaptureHandle>(started.error())) return refuse(kNoRecorderText);
  kLog.error("Microphone did not start: {}", std::get<audio::AudioFailure>(started.error()).display());
  return refuse(kMicrophoneText);
}

void reset_take_state(Recording& recording, paste::PasteState& paste, bool system_recording) {
  recording.stop_requested->store(false);
  recording.system_recording->store(system_recording);
  recording.live_typed_text->set(std::string());
  paste.live_typed_chars.store(0);
  recording.streamed_text->set(std::string());
  recording.streamed_samples->store(0);
}

}  // namespace

StartResult TakeStart::prepare(bool system_recording) const {
  if (takes_.processing.load()) return refuse(kStillProcessingText);
  engine_init::EngineLifecycle& life = dictation_.engine_life;
  if (auto reloaded = engine_init::reload_engine_after_idle_unload(engine_, db_, life,
                                                                   dictation_.engine_start.gpu_start, runtime_.clock());
      !reloaded) {
    return reloaded;
  }
  life.mark_used(runtime_.clock());

  auto category = dictionary::ensure_edition_dictionary(db_, std::nullopt, "start_recording", bundle_identifier_);
  if (!category) return std::unexpected(std::move(category.error()));
  engine_init::apply_edition_category(engine_, *category);

  const bool trusted = accessibility_.is_trusted();
  if (system_recording && paste_.auto_paste_enabled.load() && !trusted) {
    kLog.error(
        "start_recording: Accessibility NOT granted — system recording will not be able to type into external apps");
    return refuse(kAccessibilityText);
  }
  return {};
}

void TakeStart::start_live_typing() const {
  const Recording& recording = dictation_.recording;
  auto [sender, receiver] = make_partial_text_channel();
  live_type_partial_text(runtime_, keys_,
                         LiveTypingTake{recording.stop_requested, recording.is_recording, recording.live_typed_text,
                                        paste_.live_typed_chars},
                         std::move(receiver));
  // Nothing recognises during a take, so nothing publishes: the task ends after its first wait.
  sender.close();
}

// Another holder of the engine (an import) keeps it busy: what is refused is offered again after
// the worker's next read.
TakePreparationWorker::HandOver TakeStart::hand_over() const {
  return {
      .speech =
          [slot = engine_](const std::shared_ptr<engine::TakeAhead>& take, std::vector<float> speech) {
            auto engine = slot->try_lock();
            if (!engine) return false;
            if (**engine && (**engine)->detects_language()) (**engine)->detect_language_ahead(take, std::move(speech));
            return true;
          },
      .window =
          [slot = engine_](const std::shared_ptr<engine::TakeAhead>& take, std::size_t index, std::vector<float> window) {
            auto engine = slot->try_lock();
            if (!engine) return false;
            if (**engine) (**engine)->recognise_window_ahead(take, index, std::move(window));
            return true;
          },
  };
}

std::expected<void, std::string> TakeStart::start(TakeStartOptions options) const {
  Recording& recording = dictation_.recording;
  const bool system_recording = options.system_recording;
  kLog.info("Starting audio recording... system_recording={}", system_recording);
  if (auto prepared = prepare(system_recording); !prepared) return prepared;

  if (!claim_recording(recording)) return refuse(kAlreadyRecordingText);
  // Emptied after the claim: the capture appends only while a take records, and no other start
  // can get here now.
  dictation_.take_preparation.lock()->reset();
  recording.audio_buffer->lock()->clear();
  takes_.sequence.fetch_add(1);
  if (auto started = switch_microphone_on(recording, dictation_.microphone); !started) return started;
  // A shortcut take is prepared without noise suppression.
  *dictation_.take_preparation.lock() = std::make_shared<TakePreparationWorker>(
      recording.audio_buffer, recording.sample_rate->get(), !system_recording, hand_over());

  reset_take_state(recording, paste_, system_recording);
  emit_audio_levels(shell_, runtime_.clock(), recording.audio_buffer, recording.is_recording);
  if (paste_.auto_paste_enabled.load() && system_recording) {
    start_live_typing();
  }
  kLog.info("Take started: windows it completes are recognised while it records, the rest on stop");
  return {};
}

}  // namespace ferrowhistle::dictation

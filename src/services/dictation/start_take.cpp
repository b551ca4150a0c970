#include "services/dictation/start_take.h"

#include <optional>
#include <string>
#include <variant>

#include "core/log.h"
#include "core/task_runtime.h"
#include "platform/audio_input.h"
#include "platform/desktop_services.h"
#include "platform/low_priority.h"
#include "services/audio/input_devices.h"
#include "services/audio/microphone.h"
#include "services/dictation/dictation_state.h"
#include "services/dictation/live_feedback.h"
#include "services/dictation/take_capture.h"
#include "services/dictation/take_failures.h"
#include "services/dictation/take_preparation_worker.h"
#include "services/dictionary/edition_dictionary.h"
#include "services/engine/speech_engine.h"
#include "services/engine/take_progress.h"
#include "services/engine_init/engine_init_state.h"
#include "services/engine_init/engine_reload.h"
#include "services/paste/paste_state.h"
#include "services/ui/overlay.h"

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

// The press's sentence for a microphone that did not open or start: the sound system's own where
// it is the cause.
std::string microphone_sentence(const audio::AudioFailure& failure) {
  if (failure.kind == audio::AudioError::SoundSystemUnavailable) return sound_system_stopped_microphone(failure.detail);
  return std::string(kMicrophoneText);
}

// Whether the microphone in place answered that it could not start (its device went away since it
// was opened, say), rather than not answering in time.
bool refused_to_start(const std::expected<void, TakeCaptureFailure>& started) {
  if (started) return false;
  const auto* failure = std::get_if<audio::AudioFailure>(&started.error());
  return failure != nullptr && failure->kind == audio::AudioError::Stream;
}

// Whether an opening that failed so is tried again once the devices were looked for again: not one
// that did not answer in time, nor a sound system that does not answer.
bool looked_for_again(const audio::AudioFailure& failure) {
  return failure.kind != audio::AudioError::OpenTimedOut && failure.kind != audio::AudioError::SoundSystemUnavailable;
}

// What the press hears of the microphone's start.
StartResult told_start(const std::expected<void, TakeCaptureFailure>& started, Recording& recording,
                       const platform::AudioInputHost& audio) {
  if (started) return {};
  recording.is_recording->set(false);
  if (std::holds_alternative<NoCaptureHandle>(started.error())) {
    // None was opened: the sound system may be why.
    if (auto why = audio.unavailable()) {
      kLog.error("Microphone did not start: {}", *why);
      return std::unexpected(sound_system_stopped_microphone(*why));
    }
    kLog.error("Microphone did not start: {}", kNoRecorderText);
    return refuse(kMicrophoneText);
  }
  const auto& failure = std::get<audio::AudioFailure>(started.error());
  kLog.error("Microphone did not start: {}", failure.display());
  return std::unexpected(microphone_sentence(failure));
}

void reset_take_state(Recording& recording, bool system_recording) {
  recording.stop_requested->store(false);
  recording.system_recording->store(system_recording);
}

}  // namespace

bool TakeStart::can_start() const {
  return dictation_.engine_life.engine_first_ready.happened() || dictation_.engine_start_state.engine_on_its_way();
}

bool TakeStart::has_microphone() const { return !dictation_.microphone.none_opened(); }

std::expected<TakeStart::EngineReadiness, std::string> TakeStart::prepare(TakeStartOptions options) const {
  if (takes_.processing.load()) return std::unexpected(std::string(kStillProcessingText));
  engine_init::EngineLifecycle& life = dictation_.engine_life;
  EngineReadiness engine;
  // Before the first engine is ready there is none to load again; while one is on its way the take
  // records now and its stop waits for it.
  engine.coming = !life.engine_first_ready.happened() && dictation_.engine_start_state.engine_on_its_way();
  if (!engine.coming) {
    // A model load takes seconds: the microphone does not wait for it.
    auto loaded = engine_init::engine_loaded_or_loadable(engine_, life, runtime_.clock());
    if (!loaded) return std::unexpected(engine_not_ready("start_recording", loaded.error()));
    engine.to_load = !*loaded;
  }
  life.mark_used(runtime_.clock());

  // A take that recorded is kept whatever its route: where the keys cannot reach, its paste leaves
  // the text on the clipboard.
  const bool trusted = accessibility_.can_reach_other_programs();
  if (options.system_recording && !options.adopting_recorded && paste_.auto_paste_enabled.load() && !trusted) {
    kLog.error("start_recording: a take from the shortcut could not type its text. {}", kAccessibilityText);
    return std::unexpected(std::string(kAccessibilityText));
  }
  return engine;
}

void TakeStart::load_engine_meanwhile(std::optional<std::string> category) const {
  kLog.info("The speech engine was unloaded while idle: the take records while it loads again");
  runtime_.spawn_blocking([engine = engine_, db = db_, &life = dictation_.engine_life,
                           &gpu_start = dictation_.engine_start_state.gpu_start, &clock = runtime_.clock(),
                           category = std::move(category)] {
    // Beside the take's capture on a busy machine: the load gives way to it.
    platform::run_at_low_priority([&] {
      // A failure is told again by the stop, which tries once more and otherwise keeps the take.
      if (auto reloaded = engine_init::reload_engine_after_idle_unload(engine, db, life, gpu_start, clock); !reloaded) {
        kLog.error("The speech engine did not load again while the take recorded: {}", reloaded.error());
        return;
      }
      engine_init::apply_edition_category(engine, category);
    });
  });
}

std::expected<std::optional<std::string>, std::string> TakeStart::apply_edition_dictionary() const {
  auto category = dictionary::ensure_edition_dictionary(db_, std::nullopt, "start_recording", application_id_);
  if (!category) return std::unexpected(library_not_ready("start_recording", category.error()));
  engine_init::apply_edition_category(engine_, *category);
  return std::move(*category);
}

std::expected<void, std::string> TakeStart::open_microphone_if_none() const {
  audio::Microphone& microphone = dictation_.microphone;
  if (microphone.lock_capture()->has_value()) return {};
  Recording& recording = dictation_.recording;
  const std::optional<std::string> asked_for = microphone.asked_for();
  std::optional<std::string_view> requested;
  if (asked_for) requested = *asked_for;
  auto opened = audio::open_input_device(audio_, requested, recording.capture_target());
  if (!opened && looked_for_again(opened.error())) {
    // The sound library's list of devices may be older than a device pulled out or plugged back in.
    kLog.warn("Microphone did not open for the take ({}): looking for the devices again", opened.error().display());
    audio_.rescan();
    opened = audio::open_input_device(audio_, requested, recording.capture_target());
  }
  if (!opened) {
    kLog.error("Microphone did not open for the take: {}", opened.error().display());
    microphone.note_none_opened();
    return std::unexpected(microphone_sentence(opened.error()));
  }
  std::optional<audio::AudioCapture> fresh(std::move(*opened));
  auto handle = microphone.lock_capture();
  // An engine start may have put the pages' choice in place meanwhile: that one records.
  if (!handle->has_value()) {
    microphone.record_input_status(*fresh);
    *handle = std::move(fresh);
  }
  return {};
}

std::expected<void, TakeCaptureFailure> TakeStart::open_microphone_anew(const TakeCaptureFailure& failure) const {
  kLog.warn("The microphone in place did not start ({}): it is opened anew",
            std::get<audio::AudioFailure>(failure).display());
  audio::Microphone& microphone = dictation_.microphone;
  {
    auto handle = microphone.lock_capture();
    std::optional<audio::AudioCapture> failed = std::exchange(*handle, std::nullopt);
    failed.reset();  // shut down and joined before another opens the device
  }
  // None opens: the press hears why the one in place did not start.
  if (auto opened = open_microphone_if_none(); !opened) return std::unexpected(failure);
  return start_take_capture(dictation_.recording, microphone);
}

void TakeStart::show_engine_getting_ready() const {
  ui::overlay_engine_getting_ready(shell_, true);
  dictation_.engine_life.engine_first_ready.then([&shell = shell_] { ui::overlay_engine_getting_ready(shell, false); });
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
          [slot = engine_](const std::shared_ptr<engine::TakeAhead>& take, std::size_t index,
                           std::vector<float> window) {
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
  const auto prepared = prepare(options);
  if (!prepared) {
    // What was recorded since the start is not taken: the microphone closes again.
    if (options.adopting_recorded) release_microphone(recording, dictation_.microphone);
    return std::unexpected(prepared.error());
  }
  const bool engine_coming = prepared->coming;

  if (options.adopting_recorded) {
    // Still recording or stopped already: either way the samples so far are the take's.
    (void)claim_recording(recording);
    dictation_.take_preparation.lock()->reset();
    takes_.sequence.fetch_add(1);
  } else {
    if (!claim_recording(recording)) return refuse(kAlreadyRecordingText);
    // Emptied after the claim: the capture appends only while a take records, and no other start
    // can get here now.
    dictation_.take_preparation.lock()->reset();
    recording.audio_buffer->lock()->clear();
    takes_.sequence.fetch_add(1);
    recording.stream_stops->take_started();
    if (auto opened = open_microphone_if_none(); !opened) {
      recording.is_recording->set(false);
      return opened;
    }
    auto started = start_take_capture(recording, dictation_.microphone);
    if (refused_to_start(started)) started = open_microphone_anew(started.error());
    if (auto on = told_start(started, recording, audio_); !on) return on;
  }
  auto category = apply_edition_dictionary();
  if (!category) {
    release_microphone(recording, dictation_.microphone);
    return std::unexpected(category.error());
  }
  if (prepared->to_load) load_engine_meanwhile(std::move(*category));
  // A shortcut take is prepared without noise suppression.
  *dictation_.take_preparation.lock() = std::make_shared<TakePreparationWorker>(
      recording.audio_buffer, recording.sample_rate->get(), !system_recording, hand_over());

  reset_take_state(recording, system_recording);
  emit_audio_levels(shell_, runtime_.clock(), recording.audio_buffer, recording.is_recording);
  // Nothing reaches the target program while the take records: the windows it completes are
  // recognised now, and the whole text is pasted once it stops.
  kLog.info("Take started: windows it completes are recognised while it records, the rest on stop");
  if (engine_coming) {
    kLog.info("The speech engine is still starting: the take records now and is recognised once it is ready");
    show_engine_getting_ready();
  }
  return {};
}

}  // namespace ferrowhistle::dictation

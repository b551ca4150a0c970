#include "commands/areas.h"

#include "commands/dispatcher.h"
#include "services/diarization/speaker_label_package.h"
#include "services/dictation/speaker_label_readiness.h"
#include "services/dictation/stop_watchdog.h"

namespace ferrowhistle::commands {
namespace {

paste::PasteDesk desk_of(platform::Desktop& desktop, TaskRuntime& runtime, paste::PasteState& paste) {
  return paste::PasteDesk{
      .apps = desktop.apps,
      .clipboard = desktop.clipboard,
      .keys = desktop.keys,
      .input_events = desktop.input_events,
      .fields = desktop.fields,
      .accessibility = desktop.accessibility,
      .shell = desktop.shell,
      .clock = runtime.clock(),
      .targets = paste.targets,
      .clipboard_state = paste.clipboard_state,
      .dictation = paste.dictation,
      .lock = paste.lock,
      .main_window_position = paste.main_window_position,
      .keys_reach_x11_only = desktop.session == platform::DisplaySession::Wayland && !desktop.keys_reach_wayland,
      .paste_by_typing = desktop.keys_reach_wayland,
      .focused_programs = &desktop.focused_programs,
  };
}

dictation::SpeakerLabelHooks speaker_labels_of(AppState& state, platform::Shell& shell,
                                               diarization::DiarizationState& diarization) {
  return dictation::SpeakerLabelHooks{
      .ready = [&state] { return dictation::diarization_engine_ready(state.diarization_engine); },
      .prepare =
          [&state, &shell, &diarization] {
            return diarization::prepare_speaker_labels(
                shell, state.diarization_engine, state.diarization_engine_present,
                diarization::SpeakerLabelSetup::current(), diarization.preparation, diarization.temp_audio);
          },
  };
}

engine_init::EngineStartOptions engine_options(std::optional<models::DownloadSettings> downloads) {
  engine_init::EngineStartOptions options;
  options.download_settings = std::move(downloads);
  return options;
}

}  // namespace

platform::Shell& CommandContext::shell() const { return areas.desktop.shell; }

Areas::Areas(AppState& state, platform::Desktop& desktop_facilities, TaskRuntime& runtime, AreaSettings settings)
    : desktop(desktop_facilities),
      dictation(microphone, diarization.temp_audio, engine_start, engine_life, cancels, settings.capture_target),
      tray(state.db, *dictation.recording.is_recording),
      library(state.db),
      paste_desk(desk_of(desktop, runtime, paste)),
      overlay(dictation.recording.is_recording, desktop.shell, runtime, paste.targets, ui_state, &desktop.app_icons),
      engine_starter(state.engine, state.db, engine_start, engine_life, takes, microphone,
                     dictation.recording.capture_target(), desktop.shell, runtime, desktop.audio, audit,
                     engine_options(std::move(settings.model_downloads))),
      take_start(state.engine, state.db, takes, paste, dictation, desktop.shell, runtime, desktop.accessibility,
                 desktop.audio),
      take_stop(state, takes, paste, dictation, cleanup, audit, cleanup_caches, desktop.shell, runtime,
                desktop.clipboard, speaker_labels_of(state, desktop.shell, diarization)),
      shortcut_takes(take_start, take_stop, state, dictation, paste, paste_desk, tray, overlay, desktop.notifications),
      recording_shortcut(
          *dictation.recording.is_recording, *dictation.recording.stop_requested, takes, paste.targets, desktop.shell,
          desktop.shortcuts, desktop.apps, runtime,
          RecordingActions{
              .start_recording = [this] { return shortcut_takes.start(); },
              .spawn_stop_watchdog =
                  [this, &runtime] { dictation::spawn_stop_watchdog(runtime, takes, dictation, desktop.shell, tray); },
              .show_overlay = [this] { return overlay.show(); },
              .finish_take = [this] { shortcut_takes.finish(); },
              .adopt_recording = [this] { return shortcut_takes.start(true); },
          }) {}

}  // namespace ferrowhistle::commands

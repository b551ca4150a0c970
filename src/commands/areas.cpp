/*
 * Builds the one set of long-lived objects the command bodies work on and hands each out by
 * reference. Parts holds them by value, and its constructor wires them to one another with
 * references and callbacks, so the order of its members decides what exists when something is
 * built or torn down. A press of the shortcut goes from recording_shortcut to take_presses, whose
 * actions lead to shortcut_takes, which was given take_start and take_stop. The state, the desktop
 * and the runtime are held by reference and must outlive the areas.
 */
#include "commands/areas.h"

#include <functional>

#include "commands/area_settings.h"
#include "commands/dispatcher.h"
#include "core/log.h"
#include "core/task_runtime.h"
#include "platform/desktop.h"
#include "platform/display_session.h"
#include "platform/processors.h"
#include "services/app_state/app_state.h"
#include "services/audio/microphone.h"
#include "services/audit/edition_state.h"
#include "services/backup/backup_control.h"
#include "services/cleanup/cleanup_caches.h"
#include "services/cleanup/cleanup_settings.h"
#include "services/diarization/diarization_state.h"
#include "services/diarization/speaker_label_package.h"
#include "services/dictation/auto_paste.h"
#include "services/dictation/dictation_state.h"
#include "services/dictation/legal_citations_setting.h"
#include "services/dictation/shortcut_takes.h"
#include "services/dictation/speaker_label_readiness.h"
#include "services/dictation/start_take.h"
#include "services/dictation/stop_take.h"
#include "services/dictation/stop_watchdog.h"
#include "services/dictation/stored_switches.h"
#include "services/dictation/take_presses.h"
#include "services/dictionary/edition_terms.h"
#include "services/doc_terms/document_scan.h"
#include "services/engine/cancel_state.h"
#include "services/engine/take_progress.h"
#include "services/engine_init/engine_init.h"
#include "services/engine_init/engine_init_state.h"
#include "services/engine_init/engine_lifecycle.h"
#include "services/engine_init/engine_start_options.h"
#include "services/global_expander/global_expander.h"
#include "services/models/model_download.h"
#include "services/paste/paste_desk.h"
#include "services/paste/paste_state.h"
#include "services/record_exports/export_run.h"
#include "services/shortcuts/kept_shortcut.h"
#include "services/shortcuts/recording_shortcut.h"
#include "services/storage/open_database.h"
#include "services/tray/tray_menu.h"
#include "services/ui/overlay.h"
#include "services/ui/startup_prompt.h"
#include "services/ui/ui_state.h"
#include "services/vocab_import/import_review_slot.h"

namespace ferrowhistle::commands {
namespace {

// Named for the tray, as the one message written here is about its menu.
constexpr log::Logger kLog{"ferrowhistle::tray"};

// Joins the desktop's facilities with the paste area's own state. Designated initialisers must
// follow the order in which PasteDesk declares its fields, so a new field goes in at its declared
// place.
paste::PasteDesk desk_of(platform::Desktop& desktop, TaskRuntime& runtime, paste::PasteState& paste) {
  // At most one of keys_reach_x11_only and paste_by_typing is true. On Wayland with
  // keys_reach_wayland set they are false and true; on Wayland without it, true and false; in
  // another session the first is false whatever the keys reach.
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
      .processor_load = platform::load_per_processor,
  };
}

// Both hooks capture by reference and ask when called, so an engine that becomes ready after the
// wiring is seen. The state, the shell and the diarization state must outlive whoever keeps the
// hooks.
dictation::SpeakerLabelHooks speaker_labels_of(AppState& state, platform::Shell& shell,
                                               diarization::DiarizationState& diarization) {
  return dictation::SpeakerLabelHooks{
      .ready = [&state] { return dictation::diarization_engine_ready(state.diarization_engine); },
      .prepare = [&state, &shell,
                  &diarization] { return diarization::prepare_speaker_labels(shell, state, diarization); },
  };
}

// Sets two fields and leaves the others at their defaults. Empty downloads stay empty here, which
// leaves the choice of sources to the start itself.
engine_init::EngineStartOptions engine_options(std::optional<models::DownloadSettings> downloads,
                                               std::function<void()> ended) {
  engine_init::EngineStartOptions options;
  options.download_settings = std::move(downloads);
  options.ended = std::move(ended);
  return options;
}

}  // namespace

// The areas themselves: first what keeps state, then the long-lived objects that act on it, in
// that order, so that they go first.
struct Areas::Parts {
  // Takes the settings by value: the download settings are moved on to the engine's start, while
  // the capture target and the recognition limits are read where dictation and take_stop are
  // built.
  Parts(AppState& state, platform::Desktop& desktop, TaskRuntime& runtime, AreaSettings settings);
  // The microphone's stream may outlive these parts (the start's presses share it).
  ~Parts() { dictation.recording.stream_stops->when_stopped_during_take(nullptr); }
  // The callbacks hold this, and members are given references to their siblings, so a copy would
  // still point into the object it came from. With the copies deleted there is no move either.
  Parts(const Parts&) = delete;
  Parts& operator=(const Parts&) = delete;

  // Stands first because the initialisers of later members read its shell, apps and audio.
  platform::Desktop& desktop;

  engine::TakeProgress takes;
  paste::PasteState paste;
  cleanup::CleanupSettings cleanup;
  // Built over paste.auto_paste_enabled and cleanup.legal_citations, so it has to stay below both.
  dictation::StoredSwitches stored_switches;
  ui::StartupPrompt startup_prompt;

  audio::Microphone microphone;
  diarization::DiarizationState diarization;
  engine_init::EngineInitState engine_start_state;
  // Whether idle unload is off is asked once, when the areas are built.
  engine_init::EngineLifecycle engine_life{engine_init::idle_unload_disabled_at_start()};
  engine::CancelState cancels;
  // Is given the microphone, the diarization area's temp_audio, the engine's start state and life,
  // and the cancels, so all of these stand above it.
  dictation::DictationState dictation;
  // After dictation: its menu reads whether a take records.
  tray::Tray tray;
  // Needs its stored switch and the tray, both declared earlier.
  dictation::AutoPaste auto_paste;
  dictation::LegalCitationsSetting legal_citations;

  // Handed to the overlay below, so it must be built before it and go after it.
  ui::UiState ui_state;
  // After the paste area: its expansions use the paste lock and the clipboard record.
  global_expander::GlobalExpander expander;
  vocab_import::ImportReviewSlot import_review;
  doc_terms::DocumentScanControl document_scan;
  backup::BackupControl backup;
  audit::EditionState audit;
  record_exports::ExportControl exports;
  // Its callback reaches kept_shortcut, the last member of all, so the library may be opened only
  // once the whole of Parts is built.
  storage::LibraryOpener library;

  // The words of the embedded edition dictionaries come through the dictionary area's loader.
  cleanup::CleanupCaches cleanup_caches{dictionary::load_preloaded_term_texts};

  // Wired once.
  paste::PasteDesk paste_desk;
  // Reads the recording flag, the paste targets and ui_state, which are all older than it.
  ui::Overlay overlay;
  engine_init::EngineStart engine_starter;
  dictation::TakeStart take_start;
  dictation::TakeStop take_stop;
  // Brings together take_start, take_stop, the paste desk, the tray and the overlay; moving it
  // above one of them would pass on a reference to an object not yet built.
  dictation::ShortcutTakes shortcut_takes;
  dictation::TakePresses take_presses;
  // Below take_presses, which its callback calls: at the end the shortcut goes first, so no press
  // arrives at an object already destroyed.
  RecordingShortcut recording_shortcut;
  // Declared last and so destroyed first, while the recording_shortcut it was given still exists.
  shortcuts::KeptShortcut kept_shortcut;
};

// The same shell the areas' own objects were given, reached through the desktop.
platform::Shell& CommandContext::shell() const { return areas.desktop.shell; }

// Members are built in the order Parts declares them, whatever the order of this list. The
// parameter has a name of its own so that desktop, below, means the member, which is bound first.
// Several callbacks name members built later, such as take_start in the tray's; they capture this,
// not the member, and must not be called before that member exists.
Areas::Parts::Parts(AppState& state, platform::Desktop& desktop_facilities, TaskRuntime& runtime, AreaSettings settings)
    : desktop(desktop_facilities),
      stored_switches{{dictation::kAutoPasteKey, paste.auto_paste_enabled, state.db, runtime},
                      {dictation::kLegalCitationsKey, cleanup.legal_citations, state.db, runtime}},
      dictation(microphone, diarization.temp_audio, engine_start_state, engine_life, cancels, settings.capture_target),
      tray(state.db, *dictation.recording.is_recording, paste.auto_paste_enabled,
           [this] {
             // The engine is asked about first, so with neither an engine nor a microphone the
             // answer is NoEngine; NoMicrophone means that the engine would do.
             if (!take_start.can_start()) return tray::PressReadiness::NoEngine;
             if (!take_start.has_microphone()) return tray::PressReadiness::NoMicrophone;
             return tray::PressReadiness::Records;
           }),
      auto_paste(stored_switches.auto_paste, tray, desktop.shell, runtime),
      legal_citations(stored_switches.legal_citations, desktop.shell),
      // A press before any page has loaded runs with the shortcut and the switches the user chose
      // last time.
      library(state.db, state.reader,
              [this](database::Database& db) {
                // The stored switches take in the library before auto_paste and legal_citations
                // are told it was read, since each of those works on one of these switches.
                stored_switches.library_opened(db);
                auto_paste.library_read();
                legal_citations.library_read();
                kept_shortcut.library_opened(db);
              }),
      paste_desk(desk_of(desktop, runtime, paste)),
      overlay(dictation.recording.is_recording, desktop.shell, runtime, paste.targets, ui_state, &desktop.app_icons),
      engine_starter(state.engine, state.db, engine_start_state, engine_life, takes, microphone,
                     dictation.recording.capture_target(), desktop.shell, runtime, desktop.audio, audit,
                     // The tray says whether a press would start a take.
                     engine_options(std::move(settings.model_downloads),
                                    [this] {
                                      // The callback returns nothing, so a tray that can't be
                                      // redrawn is logged and doesn't change how the engine's
                                      // start ended.
                                      if (auto shown = tray.rebuild_tray_menu(); !shown) {
                                        kLog.warn("Failed to update the tray: {}", shown.error());
                                      }
                                    })),
      take_start(state.engine, state.db, takes, paste, dictation, desktop.shell, runtime, desktop.accessibility,
                 desktop.audio),
      take_stop(state, takes, paste, dictation, cleanup, audit, cleanup_caches, desktop.shell, runtime,
                desktop.clipboard, speaker_labels_of(state, desktop.shell, diarization),
                settings.recognition_limits.value_or(dictation::recognition_limits_now)),
      shortcut_takes(take_start, take_stop, state, dictation, paste, paste_desk, tray, overlay, desktop.notifications),
      take_presses(
          *dictation.recording.is_recording, *dictation.recording.stop_requested, takes, paste.targets, desktop.shell,
          desktop.apps, runtime,
          RecordingActions{
              .start_recording = [this] { return shortcut_takes.start(); },
              .spawn_stop_watchdog =
                  [this, &runtime] { dictation::spawn_stop_watchdog(runtime, takes, dictation, desktop.shell, tray); },
              .show_overlay = [this] { return overlay.show(); },
              .finish_take = [this] { shortcut_takes.finish(); },
              .adopt_recording = [this] { return shortcut_takes.adopt(); },
              .nothing_recorded = [this] { return dictation::nothing_recorded(dictation.recording, microphone); },
          }),
      recording_shortcut(desktop.shortcuts, [this] { take_presses.press(); }),
      kept_shortcut(recording_shortcut, state.db) {
  // A take whose microphone stops by itself ends at once, as a stop's press ends it.
  dictation.recording.stream_stops->when_stopped_during_take([this] { take_presses.microphone_stopped(); });
}

// Every setting is left empty, so take_stop gets recognition_limits_now and dictation gets no
// ready-made capture target.
Areas::Areas(AppState& state, platform::Desktop& desktop_facilities, TaskRuntime& runtime)
    : Areas(state, desktop_facilities, runtime, AreaSettings{}) {}

// Parts lives on the heap at one address for the whole life of the areas, which the callbacks that
// captured its this depend on.
Areas::Areas(AppState& state, platform::Desktop& desktop_facilities, TaskRuntime& runtime, AreaSettings settings)
    : desktop(desktop_facilities),
      parts_(std::make_unique<Parts>(state, desktop_facilities, runtime, std::move(settings))) {}

// Defaulted here and not in the header, because deleting the unique_ptr's Parts needs the complete
// type, which only this source has.
Areas::~Areas() = default;

// The accessors take no lock and build nothing: each returns a reference into parts_, valid until
// the areas are destroyed. A caller on another thread has to use whatever lock the object itself
// offers.
engine::TakeProgress& Areas::takes() { return parts_->takes; }
paste::PasteState& Areas::paste() { return parts_->paste; }
cleanup::CleanupSettings& Areas::cleanup() { return parts_->cleanup; }
dictation::StoredSwitches& Areas::stored_switches() { return parts_->stored_switches; }
ui::StartupPrompt& Areas::startup_prompt() { return parts_->startup_prompt; }
audio::Microphone& Areas::microphone() { return parts_->microphone; }
diarization::DiarizationState& Areas::diarization() { return parts_->diarization; }
engine_init::EngineInitState& Areas::engine_start_state() { return parts_->engine_start_state; }
engine_init::EngineLifecycle& Areas::engine_life() { return parts_->engine_life; }
engine::CancelState& Areas::cancels() { return parts_->cancels; }
dictation::DictationState& Areas::dictation() { return parts_->dictation; }
tray::Tray& Areas::tray() { return parts_->tray; }
dictation::AutoPaste& Areas::auto_paste() { return parts_->auto_paste; }
dictation::LegalCitationsSetting& Areas::legal_citations() { return parts_->legal_citations; }
ui::UiState& Areas::ui_state() { return parts_->ui_state; }
global_expander::GlobalExpander& Areas::expander() { return parts_->expander; }
vocab_import::ImportReviewSlot& Areas::import_review() { return parts_->import_review; }
doc_terms::DocumentScanControl& Areas::document_scan() { return parts_->document_scan; }
backup::BackupControl& Areas::backup() { return parts_->backup; }
audit::EditionState& Areas::audit() { return parts_->audit; }
record_exports::ExportControl& Areas::exports() { return parts_->exports; }
storage::LibraryOpener& Areas::library() { return parts_->library; }
cleanup::CleanupCaches& Areas::cleanup_caches() { return parts_->cleanup_caches; }
paste::PasteDesk& Areas::paste_desk() { return parts_->paste_desk; }
ui::Overlay& Areas::overlay() { return parts_->overlay; }
engine_init::EngineStart& Areas::engine_starter() { return parts_->engine_starter; }
dictation::TakeStart& Areas::take_start() { return parts_->take_start; }
dictation::TakeStop& Areas::take_stop() { return parts_->take_stop; }
dictation::ShortcutTakes& Areas::shortcut_takes() { return parts_->shortcut_takes; }
dictation::TakePresses& Areas::take_presses() { return parts_->take_presses; }
RecordingShortcut& Areas::recording_shortcut() { return parts_->recording_shortcut; }
shortcuts::KeptShortcut& Areas::kept_shortcut() { return parts_->kept_shortcut; }

}  // namespace ferrowhistle::commands

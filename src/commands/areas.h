#pragma once
// The areas' objects, built once after the desktop by the program's composition root (and by each
// test for itself from an in-memory desktop), and reached by the command bodies through their
// context: first what keeps state, then the long-lived objects that act on it, in that order, so
// that they go first.
#include <optional>

#include "core/task_runtime.h"
#include "platform/desktop.h"

#include "services/app_state/app_state.h"
#include "services/audio/microphone.h"
#include "services/audit/edition_state.h"
#include "services/backup/backup_control.h"
#include "services/cleanup/cleanup_caches.h"
#include "services/cleanup/cleanup_settings.h"
#include "services/diarization/diarization_state.h"
#include "services/dictation/dictation_state.h"
#include "services/dictation/shortcut_takes.h"
#include "services/dictation/start_take.h"
#include "services/dictation/stop_take.h"
#include "services/dictionary/edition_terms.h"
#include "services/doc_terms/document_scan.h"
#include "services/engine/cancel_state.h"
#include "services/engine/take_progress.h"
#include "services/engine_init/engine_init.h"
#include "services/engine_init/engine_init_state.h"
#include "services/engine_init/engine_lifecycle.h"
#include "services/file_exports/export_run.h"
#include "services/global_expander/global_expander.h"
#include "services/models/model_download.h"
#include "services/paste/paste_desk.h"
#include "services/paste/paste_state.h"
#include "services/shortcuts/recording_shortcut.h"
#include "services/storage/open_database.h"
#include "services/tray/tray_menu.h"
#include "services/ui/overlay.h"
#include "services/ui/startup_prompt.h"
#include "services/ui/ui_state.h"
#include "services/vocab_import/import_review_slot.h"

namespace ferrowhistle::commands {

// What a test or the program sets before the areas are built.
struct AreaSettings {
  // The speech model's downloads; empty: the configured sources, the real clock and a plain sleep
  // before a retry, read at each download.
  std::optional<models::DownloadSettings> model_downloads;
  // What a microphone opened before the areas (at a press during the program's start) records
  // into; empty: the dictation area makes its own.
  std::optional<audio::CaptureTarget> capture_target;
};

struct Areas {
  Areas(AppState& state, platform::Desktop& desktop, TaskRuntime& runtime, AreaSettings settings = {});
  Areas(const Areas&) = delete;
  Areas& operator=(const Areas&) = delete;

  platform::Desktop& desktop;

  engine::TakeProgress takes;
  paste::PasteState paste;
  cleanup::CleanupSettings cleanup;
  ui::StartupPrompt startup_prompt;

  // Dictation, audio and engine start, the engine's life after it (reload, idle unload), and the
  // user's cancels of a take or a file import.
  audio::Microphone microphone;
  diarization::DiarizationState diarization;
  engine_init::EngineInitState engine_start;
  engine_init::EngineLifecycle engine_life{engine_init::idle_unload_disabled_at_start()};
  engine::CancelState cancels;
  dictation::DictationState dictation;
  // After dictation: its menu reads whether a take records.
  tray::Tray tray;

  // The UI, backup, audit, imports and storage areas.
  ui::UiState ui_state;
  // After the paste area: its expansions use the paste lock and the clipboard record.
  global_expander::GlobalExpander expander;
  vocab_import::ImportReviewSlot import_review;
  doc_terms::DocumentScanControl document_scan;
  backup::BackupControl backup;
  audit::EditionState audit;
  // The one export the core writes at a time (Library, audit log) and its cancel request.
  file_exports::ExportControl exports;
  storage::LibraryOpener library;

  // Clean-up caches: the chain's tables, built once and shared by every take; the words of the
  // embedded edition dictionaries come through the dictionary area's loader.
  cleanup::CleanupCaches cleanup_caches{dictionary::load_preloaded_term_texts};

  // What acts on the state above, wired once: a paste with its desk, the pill, the engine's start,
  // the take's start and stop, the shortcut's takes and the shortcut itself.
  paste::PasteDesk paste_desk;
  ui::Overlay overlay;
  engine_init::EngineStart engine_starter;
  dictation::TakeStart take_start;
  dictation::TakeStop take_stop;
  dictation::ShortcutTakes shortcut_takes;
  RecordingShortcut recording_shortcut;
};

}  // namespace ferrowhistle::commands

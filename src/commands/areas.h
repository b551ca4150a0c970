#pragma once
// The areas' objects, built once after the desktop by the program's composition root (and by each
// test for itself from an in-memory desktop), and reached by the command bodies through their
// context. Only named here: a command family includes the headers of the areas it uses, so that a
// change to one area rebuilds the families that use it and no others.
#include <memory>

namespace ferrowhistle {
struct AppState;
class TaskRuntime;
class RecordingShortcut;
}  // namespace ferrowhistle

namespace ferrowhistle::platform {
class Desktop;
}  // namespace ferrowhistle::platform

namespace ferrowhistle::audio {
class Microphone;
}  // namespace ferrowhistle::audio
namespace ferrowhistle::audit {
class EditionState;
}  // namespace ferrowhistle::audit
namespace ferrowhistle::backup {
struct BackupControl;
}  // namespace ferrowhistle::backup
namespace ferrowhistle::cleanup {
struct CleanupSettings;
class CleanupCaches;
}  // namespace ferrowhistle::cleanup
namespace ferrowhistle::diarization {
struct DiarizationState;
}  // namespace ferrowhistle::diarization
namespace ferrowhistle::dictation {
struct DictationState;
class TakeStart;
class TakeStop;
class ShortcutTakes;
class TakePresses;
struct StoredSwitches;
class AutoPaste;
class LegalCitationsSetting;
}  // namespace ferrowhistle::dictation
namespace ferrowhistle::doc_terms {
class DocumentScanControl;
}  // namespace ferrowhistle::doc_terms
namespace ferrowhistle::engine {
struct TakeProgress;
class CancelState;
}  // namespace ferrowhistle::engine
namespace ferrowhistle::engine_init {
struct EngineInitState;
struct EngineLifecycle;
class EngineStart;
}  // namespace ferrowhistle::engine_init
namespace ferrowhistle::global_expander {
class GlobalExpander;
}  // namespace ferrowhistle::global_expander
namespace ferrowhistle::paste {
struct PasteState;
struct PasteDesk;
}  // namespace ferrowhistle::paste
namespace ferrowhistle::record_exports {
class ExportControl;
}  // namespace ferrowhistle::record_exports
namespace ferrowhistle::shortcuts {
class KeptShortcut;
}  // namespace ferrowhistle::shortcuts
namespace ferrowhistle::storage {
class LibraryOpener;
}  // namespace ferrowhistle::storage
namespace ferrowhistle::tray {
class Tray;
}  // namespace ferrowhistle::tray
namespace ferrowhistle::ui {
class StartupPrompt;
struct UiState;
class Overlay;
}  // namespace ferrowhistle::ui
namespace ferrowhistle::vocab_import {
class ImportReviewSlot;
}  // namespace ferrowhistle::vocab_import

namespace ferrowhistle::commands {

// What a test or the program sets before the areas are built (commands/area_settings.h).
struct AreaSettings;

struct Areas {
  Areas(AppState& state, platform::Desktop& desktop, TaskRuntime& runtime);
  Areas(AppState& state, platform::Desktop& desktop, TaskRuntime& runtime, AreaSettings settings);
  ~Areas();
  Areas(const Areas&) = delete;
  Areas& operator=(const Areas&) = delete;

  // What the areas are built over.
  platform::Desktop& desktop;

  engine::TakeProgress& takes();
  paste::PasteState& paste();
  cleanup::CleanupSettings& cleanup();
  // The switches of the two above that the core keeps for the next start.
  dictation::StoredSwitches& stored_switches();
  ui::StartupPrompt& startup_prompt();

  // Dictation, audio and engine start, the engine's life after it (reload, idle unload), and the
  // user's cancels of a take or a file import.
  audio::Microphone& microphone();
  diarization::DiarizationState& diarization();
  engine_init::EngineInitState& engine_start_state();
  engine_init::EngineLifecycle& engine_life();
  engine::CancelState& cancels();
  dictation::DictationState& dictation();
  tray::Tray& tray();
  // The Auto-paste setting's one owner: pages and the tray change it through this.
  dictation::AutoPaste& auto_paste();
  // The legal-citation switch's one owner: pages change it through this.
  dictation::LegalCitationsSetting& legal_citations();

  // The UI, backup, audit, imports and storage areas.
  ui::UiState& ui_state();
  global_expander::GlobalExpander& expander();
  vocab_import::ImportReviewSlot& import_review();
  doc_terms::DocumentScanControl& document_scan();
  backup::BackupControl& backup();
  audit::EditionState& audit();
  // The one export the core writes at a time (Library, audit log) and its cancel request.
  record_exports::ExportControl& exports();
  storage::LibraryOpener& library();
  // The clean-up chain's tables, built once and shared by every take.
  cleanup::CleanupCaches& cleanup_caches();

  // What acts on the state above: a paste with its desk, the pill, the engine's start, the take's
  // start and stop, the shortcut's takes, what a press of any route does to the take, and the
  // shortcut, which forwards its key's presses there.
  paste::PasteDesk& paste_desk();
  ui::Overlay& overlay();
  engine_init::EngineStart& engine_starter();
  dictation::TakeStart& take_start();
  dictation::TakeStop& take_stop();
  dictation::ShortcutTakes& shortcut_takes();
  dictation::TakePresses& take_presses();
  RecordingShortcut& recording_shortcut();
  // The user's shortcut, kept in the library for the next start.
  shortcuts::KeptShortcut& kept_shortcut();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace ferrowhistle::commands

#include "commands/page_events.h"

#include <algorithm>
#include <array>

#include "core/periodic.h"
#include "platform/updater.h"
#include "services/backup/restore.h"
#include "services/dictation/live_feedback.h"
#include "services/dictation/shortcut_take.h"
#include "services/dictation/stop_watchdog.h"
#include "services/dictation/transcription_progress.h"
#include "services/dictionary/vocab_sets.h"
#include "services/doc_terms/scan_worker.h"
#include "services/file_exports/export_run.h"
#include "services/models/download_progress.h"
#include "services/packs/pack_store.h"
#include "services/shortcuts/recording_shortcut.h"
#include "services/storage/open_database.h"
#include "services/ui/quick_recall.h"
#include "services/ui/tray_actions.h"
#include "services/whisper/chunk_progress.h"

namespace ferrowhistle::commands {
namespace {

constexpr std::array kPageEvents = {
    dictation::kAudioLevelEvent.describe(),
    ui::kRecallShownEvent.describe(),
    kSystemWakeEvent.describe(),
    kGlobalToggleRecordingEvent.describe(),
    kGlobalRecordingStartedEvent.describe(),
    kGlobalRecordingErrorEvent.describe(),
    dictation::kRecordingForceStoppedEvent.describe(),
    dictation::kShortcutTakeFinishedEvent.describe(),
    dictation::kTranscriptionProgressEvent.describe(),
    whisper::kTranscriptionChunkEvent.describe(),
    models::kModelDownloadProgressEvent.describe(),
    dictionary::kVocabSetsChangedEvent.describe(),
    packs::kPacksChangedEvent.describe(),
    backup::kRestoreProgressEvent.describe(),
    doc_terms::kProgressEvent.describe(),
    file_exports::kExportProgressEvent.describe(),
    ui::kTrayToggleAutoPasteEvent.describe(),
    ui::kTrayOpenUpdateEvent.describe(),
    platform::kUpdaterDownloadEvent.describe(),
    storage::kLibraryUnavailableEvent.describe(),
};

}  // namespace

std::span<const pages::EventDescription> page_events() { return kPageEvents; }

std::optional<pages::EventDescription> find_page_event(std::string_view name) {
  const auto it = std::ranges::find(kPageEvents, name, &pages::EventDescription::name);
  if (it == kPageEvents.end()) return std::nullopt;
  return *it;
}

}  // namespace ferrowhistle::commands

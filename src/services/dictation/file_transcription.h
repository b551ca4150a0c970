#pragma once
// Transcribing an audio file the user chose, as one call: the engine reloaded after an idle
// unload, the edition's dictionary, speaker labels when asked for and ready, and the import job
// itself, under the import lock and with the import's cancel state set for its whole length.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "services/cleanup/postprocess.h"
#include "services/dictation/transcription_result.h"

namespace ferrowhistle {
struct AppState;
class Clock;
}  // namespace ferrowhistle
namespace ferrowhistle::platform {
class Shell;
}  // namespace ferrowhistle::platform
namespace ferrowhistle::audit {
class EditionState;
}  // namespace ferrowhistle::audit
namespace ferrowhistle::cleanup {
class CleanupCaches;
}  // namespace ferrowhistle::cleanup
namespace ferrowhistle::diarization {
struct DiarizationState;
}  // namespace ferrowhistle::diarization
namespace ferrowhistle::engine {
class CancelState;
}  // namespace ferrowhistle::engine
namespace ferrowhistle::paste {
struct PasteDesk;
}  // namespace ferrowhistle::paste
namespace ferrowhistle::engine_init {
struct EngineInitState;
struct EngineLifecycle;
}  // namespace ferrowhistle::engine_init

namespace ferrowhistle::dictation {

struct DictationState;

struct FileTranscriptionRequest {
  std::string path;
  bool labels_requested = false;
  bool save = true;
  std::optional<std::uint32_t> speaker_count;
  cleanup::PostprocessOptions options;
};

// What a file transcription reads and acts on, each owned by its area.
struct FileTranscriptionAreas {
  AppState& state;
  Clock& clock;
  engine_init::EngineLifecycle& life;
  engine_init::EngineInitState& engine_start;
  diarization::DiarizationState& diarization;
  DictationState& dictation;
  engine::CancelState& cancels;
  platform::Shell& shell;
  paste::PasteDesk& paste_desk;  // its clipboard is what "%clipboard%" in a shortcut reads
  audit::EditionState& editions;
  cleanup::CleanupCaches& caches;
};

// Blocks for the whole import, so it belongs on the blocking pool. A job that ends by throwing or
// by the user's cancel is reported as such; failures are the sentences the page shows.
std::expected<TranscriptionResult, std::string> transcribe_file(const FileTranscriptionAreas& areas,
                                                                const FileTranscriptionRequest& request);

}  // namespace ferrowhistle::dictation

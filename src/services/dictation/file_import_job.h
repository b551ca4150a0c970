#pragma once
// The heavy part of transcribing an audio file, run as one job on the blocking pool: decoding,
// conversion to 16 kHz, recognition (optionally with speaker labels), the clean-up chain, saving
// and the audit entry, with progress events throughout.
//
// A cancel of the import is honoured before recognition starts, inside recognition before each
// chunk, after recognition, and at the final commit; past the commit the import completes.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "services/app_state/app_state.h"
#include "services/cleanup/postprocess.h"
#include "services/dictation/transcription_result.h"

namespace ferrowhistle::platform {
class Clipboard;
class Shell;
}  // namespace ferrowhistle::platform

namespace ferrowhistle::audit {
class EditionState;
}  // namespace ferrowhistle::audit
namespace ferrowhistle::cleanup {
class CleanupCaches;
}  // namespace ferrowhistle::cleanup
namespace ferrowhistle::engine {
class CancelState;
}  // namespace ferrowhistle::engine

namespace ferrowhistle::dictation {

struct FileImportJob {
  std::string path;
  std::optional<std::string> edition;
  std::optional<std::uint32_t> speaker_count;
  std::optional<std::string> warning;  // set when labels were asked for and cannot be made
  EngineSlot engine;
  EngineSlot diarization_engine;
  DatabaseSlot db;
  cleanup::PostprocessOptions options;
  bool labels_active = false;  // requested and ready
  bool labels_requested = false;
  bool save = true;
};

// Runs import jobs. `shell` gets the progress events, `cancels` holds the import's cancel,
// `clipboard` is what "%clipboard%" in a shortcut reads, `editions` names the edition in the
// audit entry and `caches` are the clean-up chain's shared tables.
class FileImport {
 public:
  FileImport(platform::Shell& shell, engine::CancelState& cancels, platform::Clipboard& clipboard,
             audit::EditionState& editions, cleanup::CleanupCaches& caches)
      : shell_(shell), cancels_(cancels), clipboard_(clipboard), editions_(editions), caches_(caches) {}

  // Marks the calling thread as working for the import while it runs; the caller has set the
  // import state in the cancels to running. Failures are the sentences the page shows.
  std::expected<TranscriptionResult, std::string> run(const FileImportJob& job) const;

 private:
  platform::Shell& shell_;
  engine::CancelState& cancels_;
  platform::Clipboard& clipboard_;
  audit::EditionState& editions_;
  cleanup::CleanupCaches& caches_;
};

// "file:" and the path's last component, or "file:unknown" when that is not UTF-8.
std::string file_import_source(const std::string& path);

}  // namespace ferrowhistle::dictation

#pragma once
// What the stop command hands to the post-stop pipeline: the take's audio and everything about
// it that the pipeline needs, moved into the pipeline's job.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/app_state/app_state.h"

namespace ferrowhistle::platform {
class Pasteboard;
class Shell;
}  // namespace ferrowhistle::platform
namespace ferrowhistle::paste {
struct PasteTargetState;
}
namespace ferrowhistle::audit {
class EditionState;
}
namespace ferrowhistle::cleanup {
class CleanupCaches;
}
namespace ferrowhistle::engine {
class CancelState;
}

namespace ferrowhistle::dictation {

class TakePreparationWorker;

struct PostStopTake {
  platform::Shell* shell = nullptr;            // for the progress events; none sends nothing
  platform::Pasteboard* pasteboard = nullptr;  // what "%clipboard%" in a shortcut reads; none: nothing
  std::vector<float> samples;                  // mono, as captured
  std::uint32_t sample_rate = 0;
  double duration_secs = 0.0;
  std::string streamed_text;
  std::uint64_t streamed_samples = 0;
  std::string live_typed_text;
  std::optional<std::string> edition;
  std::optional<std::string> speaker_label_warning;
  std::optional<std::uint32_t> speaker_count;
  std::chrono::steady_clock::time_point stop_started;
  EngineSlot engine;
  EngineSlot diarization_engine;
  EngineSlot finalizer_engine;
  DatabaseSlot db;
  bool finalizer_ready = false;
  bool system_recording = false;
  bool english = true;
  bool legal_citations = true;
  bool auto_punctuate = true;
  bool auto_save = true;
  bool speaker_labels = false;
  std::optional<bool> snippet_expansion;
  std::optional<bool> remove_fillers;

  // What was prepared for recognition while the take was recorded; none: nothing was.
  std::shared_ptr<TakePreparationWorker> preparation;
  // What live typing has typed and no paste has taken over yet; none: nothing can be.
  const std::atomic<std::uint64_t>* live_typed_chars = nullptr;
  // The clean-up chain's shared tables; none: the take builds its own.
  cleanup::CleanupCaches* cleanup_caches = nullptr;
  // The remembered paste target the history record names; none: no target.
  paste::PasteTargetState* paste_targets = nullptr;
  // The edition its audit entry names.
  audit::EditionState* editions = nullptr;
  // Where the user's cancel of the take ends a wait for a busy engine; set by the stop.
  const engine::CancelState* cancels = nullptr;

  bool live_typing_pending() const { return live_typed_chars != nullptr && live_typed_chars->load() != 0; }
};

}  // namespace ferrowhistle::dictation

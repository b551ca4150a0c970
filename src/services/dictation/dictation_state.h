#pragma once
// The dictation area's own state: the take being recorded and the worker preparing it, and the
// lock that lets one file import run at a time. Takes record on the audio area's microphone, load
// the engine again after an idle unload through the engine start's state and the engine's
// lifecycle, and a take that cannot be transcribed may be kept in the speaker-label area's private
// temporary folder. The user's cancels of a take or an import reach the work through the engine
// area's cancel state.
#include <memory>
#include <mutex>
#include <optional>

#include "services/dictation/recording.h"
#include "util/guarded.h"

namespace ferrowhistle::audio {
class Microphone;
}  // namespace ferrowhistle::audio
namespace ferrowhistle::diarization {
class TempAudioFolder;
}  // namespace ferrowhistle::diarization
namespace ferrowhistle::engine {
class CancelState;
}  // namespace ferrowhistle::engine
namespace ferrowhistle::engine_init {
struct EngineInitState;
struct EngineLifecycle;
}  // namespace ferrowhistle::engine_init

namespace ferrowhistle::dictation {

class TakePreparationWorker;

struct DictationState {
  DictationState(audio::Microphone& microphone, const diarization::TempAudioFolder& temp_audio,
                 engine_init::EngineInitState& engine_start_state, engine_init::EngineLifecycle& engine_life,
                 engine::CancelState& cancels, const std::optional<audio::CaptureTarget>& capture_target = {});
  DictationState(const DictationState&) = delete;
  DictationState& operator=(const DictationState&) = delete;

  audio::Microphone& microphone;
  const diarization::TempAudioFolder& temp_audio;
  engine_init::EngineInitState& engine_start_state;
  engine_init::EngineLifecycle& engine_life;
  engine::CancelState& cancels;
  Recording recording;
  // The worker of the take being recorded, if any; replaced at each start, taken at the stop and
  // dropped when a take is cancelled.
  Guarded<std::shared_ptr<TakePreparationWorker>> take_preparation;
  // Held by a file import for its whole run; a second one waits for the first to end.
  std::mutex file_import;
};

}  // namespace ferrowhistle::dictation

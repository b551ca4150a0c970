/*
 * Sets up the dictation area's state from services it refers to but does not own, so those must
 * outlive it, and answers whether a system recording runs.
 */
#include "services/dictation/dictation_state.h"

#include "services/audio/capture_target.h"
#include "services/dictation/system_recording.h"

namespace ferrowhistle::dictation {

// With a capture target the recording is built on that target; without one it is
// default-constructed.
DictationState::DictationState(audio::Microphone& microphone, const diarization::TempAudioFolder& temp_audio,
                               engine_init::EngineInitState& engine_start_state,
                               engine_init::EngineLifecycle& engine_life, engine::CancelState& cancels,
                               const std::optional<audio::CaptureTarget>& capture_target)
    : microphone(microphone),
      temp_audio(temp_audio),
      engine_start_state(engine_start_state),
      engine_life(engine_life),
      cancels(cancels),
      recording(capture_target ? Recording(*capture_target) : Recording()) {}

bool system_recording_running(const DictationState& dictation) { return dictation.recording.system_recording->load(); }

}  // namespace ferrowhistle::dictation

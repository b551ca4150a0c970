#pragma once
// Whether a transcription that asks for speaker labels can have them.
#include "services/app_state/app_state.h"
#include "services/diarization/speaker_label_package.h"

namespace ferrowhistle::dictation {

// True when the speaker-label engine is loaded, or else when its runtime is installed (the
// engine can then be made on demand).
bool diarization_engine_ready(const EngineSlot& diarization_engine,
                              const diarization::SpeakerLabelSetup& setup = diarization::SpeakerLabelSetup::current());

}  // namespace ferrowhistle::dictation

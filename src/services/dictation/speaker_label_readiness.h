#pragma once
// Whether a transcription that asks for speaker labels can have them.
#include <string_view>

#include "services/app_state/app_state.h"

namespace ferrowhistle::diarization {
struct SpeakerLabelSetup;
}  // namespace ferrowhistle::diarization

namespace ferrowhistle::dictation {

// Said beside a transcript that was asked to have speaker labels that are not set up.
inline constexpr std::string_view kSpeakerLabelsNotSetUpWarning =
    "Speaker labels are not set up yet. Your transcript will come without labels.";

// True when the speaker-label engine is loaded, or else when its runtime is installed (the
// engine can then be made on demand); the program's own setup unless one is given.
bool diarization_engine_ready(const EngineSlot& diarization_engine);
bool diarization_engine_ready(const EngineSlot& diarization_engine, const diarization::SpeakerLabelSetup& setup);

}  // namespace ferrowhistle::dictation

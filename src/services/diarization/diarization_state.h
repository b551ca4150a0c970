#pragma once
// The speaker-label area's own state: the preparations' lock and flags, and the private folder
// of the worker's temporary audio once the setup step has made it.
#include "services/diarization/speaker_label_package.h"
#include "services/diarization/temp_audio.h"

namespace ferrowhistle::diarization {

struct DiarizationState {
  SpeakerLabelPrepState preparation;
  TempAudioFolder temp_audio;
};

}  // namespace ferrowhistle::diarization

#pragma once
// The speaker-label area's own state: the preparations' lock and flags, and the private folder
// of the worker's temporary audio once the setup step has made it.
#include <expected>
#include <string>

#include "services/diarization/speaker_label_prep.h"
#include "services/diarization/temp_audio.h"

namespace ferrowhistle {
struct AppState;
}  // namespace ferrowhistle
namespace ferrowhistle::platform {
class Shell;
}  // namespace ferrowhistle::platform

namespace ferrowhistle::diarization {

struct DiarizationState {
  SpeakerLabelPrepState preparation;
  TempAudioFolder temp_audio;
};

// Makes speaker labels ready with the program's own setup, for the engine slot of `state` and this
// area's preparations and temporary folder.
std::expected<void, std::string> prepare_speaker_labels(platform::Shell& shell, AppState& state,
                                                        DiarizationState& diarization);

}  // namespace ferrowhistle::diarization

/*
 * Passes the app state's engine slot and presence flag, with the area's own preparation state and
 * temporary folder, on to the longer overload of prepare_speaker_labels.
 */
#include "services/diarization/diarization_state.h"

#include "services/app_state/app_state.h"
#include "services/diarization/speaker_label_package.h"

namespace ferrowhistle::diarization {

std::expected<void, std::string> prepare_speaker_labels(platform::Shell& shell, AppState& state,
                                                        DiarizationState& diarization) {
  return prepare_speaker_labels(shell, state.diarization_engine, state.diarization_engine_present,
                                SpeakerLabelSetup::current(), diarization.preparation, diarization.temp_audio);
}

}  // namespace ferrowhistle::diarization

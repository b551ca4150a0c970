#include "services/dictation/speaker_label_readiness.h"

namespace ferrowhistle::dictation {

bool diarization_engine_ready(AppState& state, const diarization::SpeakerLabelSetup& setup) {
  if (*state.diarization_engine->lock() != nullptr) return true;
  return diarization::has_speaker_label_runtime(setup);
}

}  // namespace ferrowhistle::dictation

#include "services/dictation/speaker_label_readiness.h"

namespace ferrowhistle::dictation {

bool diarization_engine_ready(const EngineSlot& diarization_engine, const diarization::SpeakerLabelSetup& setup) {
  if (*diarization_engine->lock() != nullptr) return true;
  return diarization::has_speaker_label_runtime(setup);
}

}  // namespace ferrowhistle::dictation

/*
 * Looks for a loaded speaker-label engine first and falls back to its installed runtime.
 */
#include "services/dictation/speaker_label_readiness.h"

#include "services/diarization/speaker_label_package.h"

namespace ferrowhistle::dictation {

bool diarization_engine_ready(const EngineSlot& diarization_engine) {
  return diarization_engine_ready(diarization_engine, diarization::SpeakerLabelSetup::current());
}

bool diarization_engine_ready(const EngineSlot& diarization_engine, const diarization::SpeakerLabelSetup& setup) {
  // The lock ends with this condition, so the runtime check below does not hold up the engine's
  // other users.
  if (*diarization_engine->lock() != nullptr) return true;
  return diarization::has_speaker_label_runtime(setup);
}

}  // namespace ferrowhistle::dictation

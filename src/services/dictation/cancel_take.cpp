/*
 * Drops the current take: raises the stop and cancel flags, then lets go of the microphone, the
 * preparation worker and the samples.
 */
#include "services/dictation/cancel_take.h"

#include "core/log.h"
#include "services/dictation/dictation_state.h"
#include "services/dictation/take_capture.h"
#include "services/dictation/take_preparation_worker.h"
#include "services/engine/cancel_state.h"

namespace ferrowhistle::dictation {
namespace {
constexpr log::Logger kLog{"ferrowhistle::dictation"};
}

void cancel_take(DictationState& dictation) {
  Recording& recording = dictation.recording;
  recording.stop_requested->store(true, std::memory_order_release);
  dictation.cancels.cancel_transcription();
  release_microphone(recording, dictation.microphone);
  // Drops this reference alone; the worker lives on while another shared_ptr to it is held.
  dictation.take_preparation.lock()->reset();
  recording.audio_buffer->lock()->clear();  // keeps its storage for the next take
  kLog.info("Transcription cancelled");
}

}  // namespace ferrowhistle::dictation

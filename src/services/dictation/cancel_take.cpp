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
  // Nothing is typed into other applications while a take records, so there is nothing to
  // remove there; the text is only emptied.
  recording.live_typed_text->lock()->clear();
  dictation.take_preparation.lock()->reset();
  recording.audio_buffer->lock()->clear();  // keeps its storage for the next take
  recording.streamed_text->lock()->clear();
  recording.streamed_samples->store(0);
  kLog.info("Transcription cancelled");
}

}  // namespace ferrowhistle::dictation

#include "services/dictation/cancel_take.h"

#include "core/log.h"
#include "services/app_state/app_state.h"
#include "services/dictation/dictation_state.h"
#include "services/dictation/take_capture.h"
#include "services/dictation/take_preparation_worker.h"
#include "services/engine/cancel_state.h"

namespace ferrowhistle::dictation {
namespace {
constexpr log::Logger kLog{"ferrowhistle::dictation"};
}

void cancel_take(AppState& state, DictationState& dictation) {
  state.stop_requested->store(true, std::memory_order_release);
  dictation.cancels.cancel_transcription();
  release_microphone(state, dictation.microphone);
  // Nothing is typed into other applications while a take records, so there is nothing to
  // remove there; the text is only emptied.
  state.live_typed_text->lock()->clear();
  dictation.take_preparation.lock()->reset();
  state.audio_buffer->lock()->clear();  // keeps its storage for the next take
  state.streamed_text->lock()->clear();
  state.streamed_samples->store(0);
  kLog.info("Transcription cancelled");
}

}  // namespace ferrowhistle::dictation

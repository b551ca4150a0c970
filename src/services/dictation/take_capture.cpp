#include "services/dictation/take_capture.h"

#include "services/audio/microphone.h"
#include "services/dictation/recording.h"

namespace ferrowhistle::dictation {

std::expected<void, TakeCaptureFailure> start_take_capture(Recording& recording, audio::Microphone& microphone) {
  auto handle = microphone.lock_capture();
  if (!handle->has_value() || !(*handle)->command_tx) return std::unexpected(NoCaptureHandle{});
  recording.sample_rate->set((*handle)->sample_rate);
  if (auto started = audio::start_capture_and_wait(*(*handle)->command_tx); !started) {
    return std::unexpected(started.error());
  }
  return {};
}

void release_microphone(Recording& recording, audio::Microphone& microphone) {
  recording.is_recording->set(false);
  auto handle = microphone.lock_capture();
  if (handle->has_value() && (*handle)->command_tx) (void)(*handle)->command_tx->send(audio::PauseCommand{});
}

}  // namespace ferrowhistle::dictation

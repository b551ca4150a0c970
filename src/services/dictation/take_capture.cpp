#include "services/dictation/take_capture.h"

#include <optional>
#include <utility>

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
  // The device chosen while the take recorded. The take's rate stays as it was recorded: the
  // next take reads the new device's rate when it starts.
  if (auto next = microphone.take_kept_for_after_take()) {
    microphone.record_input_status(*next);
    std::optional<audio::AudioCapture> previous = std::exchange(*handle, std::move(next));
    previous.reset();  // shut down and joined before another take can reach the slot
  }
}

}  // namespace ferrowhistle::dictation

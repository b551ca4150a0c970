/*
 * Sends the microphone level to the pages from a timer callback that schedules its own successor,
 * until it finds the recording flag false.
 */
#include "services/dictation/live_feedback.h"

#include <cmath>
#include <exception>
#include <utility>

#include "platform/shell.h"

namespace ferrowhistle::dictation {
namespace {

void emit_level_after(platform::Shell& shell, Clock& clock, Shared<std::vector<float>> audio_buffer,
                      Shared<bool> is_recording) {
  // The shared handles pass from one callback to the next and keep the buffer and flag alive;
  // shell and clock are plain references and must outlive the chain.
  clock.run_after(kLevelPeriod, [&shell, &clock, audio_buffer = std::move(audio_buffer),
                                 is_recording = std::move(is_recording)]() mutable {
    if (!is_recording->get()) return;
    const float level = audio_level(*audio_buffer->lock());
    try {
      shell.emit_all(kAudioLevelEvent, level);
    } catch (const std::exception&) {
      // A window that cannot be reached changes nothing about the take.
    }
    emit_level_after(shell, clock, std::move(audio_buffer), std::move(is_recording));
  });
}

}  // namespace

float audio_level(const std::vector<float>& buffer) {
  // Besides giving 0 for a short take, this keeps the reverse walk below inside the buffer.
  if (buffer.size() <= kLevelWindow) return 0.0f;
  float sum = 0.0f;
  for (auto it = buffer.rbegin(); it != buffer.rbegin() + kLevelWindow; ++it) sum += std::fabs(*it);
  return sum / static_cast<float>(kLevelWindow);
}

void emit_audio_levels(platform::Shell& shell, Clock& clock, Shared<std::vector<float>> audio_buffer,
                       Shared<bool> is_recording) {
  emit_level_after(shell, clock, std::move(audio_buffer), std::move(is_recording));
}

}  // namespace ferrowhistle::dictation

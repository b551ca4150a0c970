#pragma once
// What runs while a take records: the microphone level for the pages ten times a second.
#include <chrono>
#include <cstddef>
#include <vector>

#include "core/clock.h"
#include "core/page_event.h"
#include "services/app_state/app_state.h"

namespace ferrowhistle::platform {
class Shell;
}  // namespace ferrowhistle::platform

namespace ferrowhistle::dictation {

// The microphone's level while a take records, for the pages' meters.
inline constexpr pages::Event<float> kAudioLevelEvent{"audio-level", pages::types::number};
inline constexpr std::chrono::milliseconds kLevelPeriod{100};
inline constexpr std::size_t kLevelWindow = 1600;

// The mean absolute value of the newest 1600 samples; 0 while the buffer holds 1600 or fewer.
float audio_level(const std::vector<float>& buffer);

// Every 100 ms while `is_recording` holds, sends "audio-level" with the level to every window; the
// first 100 ms after the start, the last at the first tick after the take stopped.
void emit_audio_levels(platform::Shell& shell, Clock& clock, Shared<std::vector<float>> audio_buffer,
                       Shared<bool> is_recording);

}  // namespace ferrowhistle::dictation

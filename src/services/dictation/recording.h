#pragma once
// The take being recorded: its samples and their rate, whether it records, and the flags its
// start resets and its stop reads. Each value is shared on its own, so that the capture
// thread and the tasks a take starts can keep the one they use alive after a restart.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/audio/capture_target.h"
#include "util/guarded.h"

namespace ferrowhistle::dictation {

inline constexpr std::uint32_t kDefaultSampleRate = 48000;

struct Recording {
  Recording() = default;
  // Recording into what a microphone opened before the take path existed records into.
  explicit Recording(const audio::CaptureTarget& target)
      : audio_buffer(target.audio_buffer),
        is_recording(target.is_recording),
        sample_rate(target.sample_rate),
        stream_stops(target.stream_stops) {}
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // What the microphone records into, for the engine start and the device switch that open it.
  audio::CaptureTarget capture_target() const { return {audio_buffer, is_recording, sample_rate, stream_stops}; }

  Shared<std::vector<float>> audio_buffer = std::make_shared<Guarded<std::vector<float>>>();
  Shared<bool> is_recording = std::make_shared<Guarded<bool>>(false);
  Shared<std::uint32_t> sample_rate = std::make_shared<Guarded<std::uint32_t>>(kDefaultSampleRate);
  // Told when the microphone's stream stops by itself while the take records.
  std::shared_ptr<audio::StreamStops> stream_stops = std::make_shared<audio::StreamStops>();
  SharedFlag stop_requested = std::make_shared<std::atomic<bool>>(false);
  SharedFlag system_recording = std::make_shared<std::atomic<bool>>(false);
  SharedFlag auto_punctuate = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace ferrowhistle::dictation

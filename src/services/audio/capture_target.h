#pragma once
// What an opened microphone records into: the take's samples while `is_recording` holds, and the
// rate the take is processed at. The dictation area owns them; shared, since the capture thread
// keeps them alive for as long as it runs.
#include <cstdint>
#include <vector>

#include "services/app_state/app_state.h"

namespace ferrowhistle::audio {

struct CaptureTarget {
  Shared<std::vector<float>> audio_buffer;
  Shared<bool> is_recording;
  Shared<std::uint32_t> sample_rate;
};

}  // namespace ferrowhistle::audio

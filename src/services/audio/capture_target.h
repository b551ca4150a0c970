#pragma once
// What an opened microphone records into: the take's samples while `is_recording` holds, and the
// rate the take is processed at; and whom it tells when its stream stops by itself. The dictation
// area owns them; shared, since the capture thread keeps them alive for as long as it runs.
#include <cstdint>
#include <memory>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/audio/stream_stops.h"
#include "util/guarded.h"

namespace ferrowhistle::audio {

struct CaptureTarget {
  Shared<std::vector<float>> audio_buffer;
  Shared<bool> is_recording;
  Shared<std::uint32_t> sample_rate;
  std::shared_ptr<StreamStops> stream_stops;

  // Its own samples, flag, rate and stops.
  static CaptureTarget fresh(std::uint32_t sample_rate) {
    return {std::make_shared<Guarded<std::vector<float>>>(), std::make_shared<Guarded<bool>>(false),
            std::make_shared<Guarded<std::uint32_t>>(sample_rate), std::make_shared<StreamStops>()};
  }
};

}  // namespace ferrowhistle::audio

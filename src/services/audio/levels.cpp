/*
 * Computes the root mean square: 0.5 and -0.5 give sqrt(0.5 / 2) = 0.5.
 */
#include "services/audio/levels.h"

#include <cmath>

namespace ferrowhistle::audio {

float take_rms(std::span<const float> samples) {
  if (samples.empty()) return 0.0f;
  float sum = 0.0f;
  for (float sample : samples) sum += sample * sample;
  return std::sqrt(sum / static_cast<float>(samples.size()));
}

}  // namespace ferrowhistle::audio

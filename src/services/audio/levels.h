#pragma once
// The loudness of a whole take, as the stop's silence check and the saved record measure it.
#include <span>

namespace ferrowhistle::audio {

// RMS of the samples in 32-bit float arithmetic; 0 for none.
float take_rms(std::span<const float> samples);

}  // namespace ferrowhistle::audio

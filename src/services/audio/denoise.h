#pragma once
#include <span>
#include <vector>

namespace ferrowhistle::audio {

// Noise suppression of 48 kHz mono in 480-sample frames with a fresh suppressor state per call.
// The output has the input's length; the first frame's output is discarded (zeros).
std::vector<float> denoise_48k(std::span<const float> samples);

}  // namespace ferrowhistle::audio

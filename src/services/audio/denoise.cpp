#include "services/audio/denoise.h"

#include <rnnoise.h>

#include <algorithm>
#include <array>
#include <memory>

#include "core/log.h"

namespace ferrowhistle::audio {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::audio"};
constexpr std::size_t kFrame = 480;
constexpr float kPcmScale = 32767.0f;

struct DenoiseStateDeleter {
  void operator()(DenoiseState* state) const { rnnoise_destroy(state); }
};

}  // namespace

std::vector<float> denoise_48k(std::span<const float> samples) {
  const std::size_t n = samples.size();
  if (n == 0) return {};
  // Sized once and written in place: the first frame's share stays zero.
  std::vector<float> out(n, 0.0f);
  const std::unique_ptr<DenoiseState, DenoiseStateDeleter> state(rnnoise_create(nullptr));
  std::array<float, kFrame> input{};
  std::array<float, kFrame> output{};
  const std::size_t frames = (n + kFrame - 1) / kFrame;
  for (std::size_t k = 0; k < frames; ++k) {
    const std::size_t start = k * kFrame;
    const std::size_t length = std::min(kFrame, n - start);
    // Only the last frame can be short; its tail is silence.
    if (length < kFrame) input.fill(0.0f);
    const float* source = samples.data() + start;
    for (std::size_t i = 0; i < length; ++i) input[i] = source[i] * kPcmScale;
    rnnoise_process_frame(state.get(), output.data(), input.data());
    if (k == 0) continue;
    float* target = out.data() + start;
    for (std::size_t i = 0; i < length; ++i) target[i] = std::clamp(output[i] / kPcmScale, -1.0f, 1.0f);
  }
  kLog.debug("Denoised {} samples ({} frames)", out.size(), frames);
  return out;
}

}  // namespace ferrowhistle::audio

/*
 * Runs RNNoise over 48 kHz mono audio in 480-sample frames, fed in pieces or as one whole take.
 * Samples are gathered across push calls and a frame runs as soon as it is full; finish, called
 * after the last push, runs what is left over. The whole-take function drives the same two steps,
 * so both routes frame the audio alike.
 */
#include "services/audio/denoise.h"

#include <rnnoise.h>

#include <algorithm>
#include <array>

#include "core/log.h"

namespace ferrowhistle::audio {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::audio"};
constexpr std::size_t kFrame = 480;
// RNNoise works on floats in the 16-bit range, so samples are scaled up on the way in and back
// down on the way out.
constexpr float kPcmScale = 32767.0f;

struct DenoiseStateDeleter {
  void operator()(DenoiseState* state) const { rnnoise_destroy(state); }
};

}  // namespace

struct StreamDenoiser::Suppressor {
  std::unique_ptr<DenoiseState, DenoiseStateDeleter> state{rnnoise_create(nullptr)};
  std::array<float, kFrame> input{};
  std::array<float, kFrame> output{};
  std::size_t filled = 0;  // samples of the frame being gathered in `input`
};

StreamDenoiser::StreamDenoiser() : suppressor_(std::make_unique<Suppressor>()) {}
// Defined here because unique_ptr needs the complete Suppressor to destroy it.
StreamDenoiser::~StreamDenoiser() = default;
StreamDenoiser::StreamDenoiser(StreamDenoiser&&) noexcept = default;
StreamDenoiser& StreamDenoiser::operator=(StreamDenoiser&&) noexcept = default;

void StreamDenoiser::run_frame(std::size_t length, std::vector<float>& out) {
  Suppressor& s = *suppressor_;
  rnnoise_process_frame(s.state.get(), s.output.data(), s.input.data());
  // The first frame's share stays zero.
  if (frames_++ == 0) {
    out.insert(out.end(), length, 0.0f);
    return;
  }
  // Output may overshoot full scale: 40000 / 32767 is about 1.22 and is clamped to 1.0.
  for (std::size_t i = 0; i < length; ++i) out.push_back(std::clamp(s.output[i] / kPcmScale, -1.0f, 1.0f));
}

void StreamDenoiser::push(std::span<const float> samples, std::vector<float>& out) {
  Suppressor& s = *suppressor_;
  for (const float sample : samples) {
    s.input[s.filled++] = sample * kPcmScale;
    if (s.filled == kFrame) {
      run_frame(kFrame, out);
      s.filled = 0;
    }
  }
}

void StreamDenoiser::finish(std::vector<float>& out) {
  Suppressor& s = *suppressor_;
  if (s.filled == 0) return;
  // Only the last frame can be short; its tail is silence.
  std::fill(s.input.begin() + static_cast<std::ptrdiff_t>(s.filled), s.input.end(), 0.0f);
  // After 1000 samples 40 are left: 440 zeros fill the frame, but only 40 outputs are appended.
  run_frame(s.filled, out);
  s.filled = 0;
}

std::vector<float> denoise_48k(std::span<const float> samples) {
  if (samples.empty()) return {};
  std::vector<float> out;
  out.reserve(samples.size());
  StreamDenoiser denoiser;
  denoiser.push(samples, out);
  denoiser.finish(out);
  kLog.debug("Denoised {} samples ({} frames)", out.size(), (samples.size() + kFrame - 1) / kFrame);
  return out;
}

}  // namespace ferrowhistle::audio

#pragma once
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace ferrowhistle::audio {

// Noise suppression of 48 kHz mono in 480-sample frames with a fresh suppressor state per call.
// The output has the input's length; the first frame's output is discarded (zeros).
std::vector<float> denoise_48k(std::span<const float> samples);

// The same suppression fed piece by piece. The suppressor's frames depend on each other, so
// they go to it in the same order and framing as a whole take's: the output is the whole take's,
// sample for sample.
class StreamDenoiser {
 public:
  StreamDenoiser();
  ~StreamDenoiser();
  StreamDenoiser(StreamDenoiser&&) noexcept;
  StreamDenoiser& operator=(StreamDenoiser&&) noexcept;

  // Appends the output of every frame the samples complete.
  void push(std::span<const float> samples, std::vector<float>& out);
  // Appends the output of the last, short frame; the output then has the input's length.
  void finish(std::vector<float>& out);

 private:
  struct Suppressor;
  void run_frame(std::size_t length, std::vector<float>& out);

  std::unique_ptr<Suppressor> suppressor_;
  std::size_t frames_ = 0;
};

}  // namespace ferrowhistle::audio

#pragma once
// Conversion of a whole take to 16 kHz mono. The converter's start-up delay is compensated and
// its remaining output flushed at the end, so the result covers the whole take: exactly
// round(n * 16000 / rate) samples, the last word included.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "services/audio/audio_error.h"

namespace ferrowhistle::audio {

inline constexpr std::uint32_t kTargetRate = 16000;
inline constexpr std::string_view kNotFlushedText = "resampler did not flush its output";

std::expected<std::vector<float>, AudioFailure> resample_to_16k(std::span<const float> samples,
                                                                std::uint32_t input_rate);

// The same conversion fed piece by piece, for a stream that should never be held whole at its
// own rate. The input goes to the converter in the same one-second blocks as a whole take's, so
// the result is the whole take's, sample for sample.
class StreamResampler {
 public:
  explicit StreamResampler(std::uint32_t input_rate);
  ~StreamResampler();
  StreamResampler(StreamResampler&&) noexcept;
  StreamResampler& operator=(StreamResampler&&) noexcept;

  // Appends to `out` what the converter made of the samples so far.
  std::expected<void, AudioFailure> push(std::span<const float> samples, std::vector<float>& out);
  // Appends the rest; `out` then ends at round(n * 16000 / rate) samples of this stream (it may
  // hold other samples before them).
  std::expected<void, AudioFailure> finish(std::vector<float>& out);
  std::uint64_t input_count() const { return input_count_; }

 private:
  class Converter;
  std::expected<void, AudioFailure> convert(std::span<const float> block, std::vector<float>& out);

  std::uint32_t input_rate_;
  std::unique_ptr<Converter> converter_;
  std::vector<float> pending_;  // less than one block
  std::uint64_t input_count_ = 0;
  std::uint64_t output_count_ = 0;
};

// The variant the pipeline uses for the tail of a streamed take; it has the same guarantees.
std::expected<std::vector<float>, AudioFailure> resample_to_16k_flush(std::span<const float> samples,
                                                                      std::uint32_t input_rate);

}  // namespace ferrowhistle::audio

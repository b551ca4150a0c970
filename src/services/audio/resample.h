#pragma once
// Conversion of a whole take to 16 kHz mono. The converter's start-up delay is compensated and
// its remaining output flushed at the end, so the result covers the whole take: exactly
// round(n * 16000 / rate) samples, the last word included.
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "services/audio/audio_error.h"

namespace ferrowhistle::audio {

inline constexpr std::uint32_t kTargetRate = 16000;
inline constexpr std::string_view kNotFlushedText = "resampler did not flush its output";

std::expected<std::vector<float>, AudioFailure> resample_to_16k(std::span<const float> samples,
                                                                std::uint32_t input_rate);

// The variant the pipeline uses for the tail of a streamed take; it has the same guarantees.
std::expected<std::vector<float>, AudioFailure> resample_to_16k_flush(std::span<const float> samples,
                                                                      std::uint32_t input_rate);

}  // namespace ferrowhistle::audio

#pragma once
// Mono samples at the file's own rate, nominally within -1..1: whole, or handed over block by
// block as the readers read them, so that a caller can convert them on the way instead of
// holding the whole file at its own rate.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "services/file_import/file_import_error.h"

namespace ferrowhistle::file_import {

struct DecodedAudio {
  std::vector<float> samples;
  std::uint32_t sample_rate = 0;
};

using DecodeResult = std::expected<DecodedAudio, FileImportError>;

class MonoSink {
 public:
  virtual ~MonoSink() = default;
  // Once, before the first block: the file's rate and the samples it says it holds (0: unknown).
  virtual void begin(std::uint32_t sample_rate, std::size_t expected_samples) = 0;
  virtual void append(std::span<const float> block) = 0;
};

// What a streamed read handed over.
struct StreamedAudio {
  std::uint32_t sample_rate = 0;
  std::uint64_t samples = 0;
};

using StreamResult = std::expected<StreamedAudio, FileImportError>;

// Runs a streamed read into one vector.
template <class Read>
DecodeResult collect_samples(Read&& read) {
  class Collector final : public MonoSink {
   public:
    void begin(std::uint32_t, std::size_t expected_samples) override { samples.reserve(expected_samples); }
    void append(std::span<const float> block) override { samples.insert(samples.end(), block.begin(), block.end()); }
    std::vector<float> samples;
  } collector;
  StreamResult streamed = read(collector);
  if (!streamed) return std::unexpected(std::move(streamed.error()));
  return DecodedAudio{std::move(collector.samples), streamed->sample_rate};
}

}  // namespace ferrowhistle::file_import

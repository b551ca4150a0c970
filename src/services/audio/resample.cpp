#include "services/audio/resample.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/log.h"

namespace ferrowhistle::audio {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::audio"};

struct SoxrDeleter {
  void operator()(soxr_t converter) const { soxr_delete(converter); }
};
using SoxrHandle = std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDeleter>;

AudioFailure resampling_failure(std::string text) { return AudioFailure{AudioError::Resampling, std::move(text)}; }

// A band-limited fixed-ratio converter of one channel. soxr compensates its own filter delay:
// its first output sample belongs to the first input sample, so nothing is dropped at the start,
// and what it still holds when the input ends comes out through flush().
class Converter {
 public:
  static std::expected<Converter, AudioFailure> create(std::uint32_t input_rate, std::uint32_t output_rate) {
    soxr_error_t error = nullptr;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_t converter = soxr_create(input_rate, output_rate, 1, &error, nullptr, &quality, nullptr);
    if (error != nullptr || converter == nullptr) {
      if (converter != nullptr) soxr_delete(converter);
      return std::unexpected(resampling_failure(error != nullptr ? error : "could not create the converter"));
    }
    return Converter(SoxrHandle(converter), static_cast<double>(output_rate) / input_rate);
  }

  // Appends the output produced for one block of input.
  std::expected<void, AudioFailure> process(std::span<const float> block, std::vector<float>& out) {
    std::size_t consumed = 0;
    while (consumed < block.size()) {
      const std::size_t room = static_cast<std::size_t>(std::ceil((block.size() - consumed) * ratio_)) + 64;
      const std::size_t before = out.size();
      out.resize(before + room);
      std::size_t used = 0;
      std::size_t made = 0;
      const soxr_error_t error = soxr_process(converter_.get(), block.data() + consumed, block.size() - consumed, &used,
                                              out.data() + before, room, &made);
      out.resize(before + made);
      if (error != nullptr) return std::unexpected(resampling_failure(error));
      consumed += used;
      if (used == 0 && made == 0) return std::unexpected(resampling_failure("the converter made no progress"));
    }
    return {};
  }

  // Appends one batch of what the converter still holds after the end of input; 0 when drained.
  std::expected<std::size_t, AudioFailure> flush(std::vector<float>& out) {
    constexpr std::size_t kRoom = 4096;
    const std::size_t before = out.size();
    out.resize(before + kRoom);
    std::size_t made = 0;
    const soxr_error_t error = soxr_process(converter_.get(), nullptr, 0, nullptr, out.data() + before, kRoom, &made);
    out.resize(before + made);
    if (error != nullptr) return std::unexpected(resampling_failure(error));
    return made;
  }

 private:
  Converter(SoxrHandle converter, double ratio) : converter_(std::move(converter)), ratio_(ratio) {}

  SoxrHandle converter_;
  double ratio_;
};

std::expected<std::vector<float>, AudioFailure> resample_whole(std::span<const float> samples,
                                                               std::uint32_t input_rate) {
  if (input_rate == kTargetRate) return std::vector<float>(samples.begin(), samples.end());
  if (samples.empty()) return std::vector<float>{};
  const std::size_t n = samples.size();
  kLog.info("Resampling {} samples from {} Hz to 16000 Hz", n, input_rate);

  auto converter = Converter::create(input_rate, kTargetRate);
  if (!converter) return std::unexpected(converter.error());
  const std::size_t chunk = std::min<std::size_t>(input_rate, n);
  const auto expected = static_cast<std::size_t>(std::llround(static_cast<double>(n) * kTargetRate / input_rate));

  std::vector<float> out;
  out.reserve(expected + 64);
  for (std::size_t start = 0; start < n; start += chunk) {
    const auto block = samples.subspan(start, std::min(chunk, n - start));
    if (auto done = converter->process(block, out); !done) return std::unexpected(done.error());
  }
  // Drain the converter; bounded in case it never reports that it is empty.
  const std::size_t max_batches = n / std::max<std::size_t>(chunk, 1) + 8;
  for (std::size_t batch = 0;; ++batch) {
    if (batch == max_batches) return std::unexpected(resampling_failure(std::string(kNotFlushedText)));
    auto made = converter->flush(out);
    if (!made) return std::unexpected(made.error());
    if (*made == 0) break;
  }
  if (out.size() < expected) return std::unexpected(resampling_failure(std::string(kNotFlushedText)));
  out.resize(expected);
  kLog.info("Resampled to {} samples", out.size());
  return out;
}

}  // namespace

std::expected<std::vector<float>, AudioFailure> resample_to_16k(std::span<const float> samples,
                                                                std::uint32_t input_rate) {
  return resample_whole(samples, input_rate);
}

std::expected<std::vector<float>, AudioFailure> resample_to_16k_flush(std::span<const float> samples,
                                                                      std::uint32_t input_rate) {
  return resample_whole(samples, input_rate);
}

}  // namespace ferrowhistle::audio

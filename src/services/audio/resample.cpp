/*
 * Converts mono audio of any accepted rate to the target rate with soxr, piece by piece or as a
 * whole take. Incoming samples are regrouped into blocks of one second, so the converter sees the
 * same blocks however the caller cuts the audio. Running totals of input and output let finish
 * drain the converter and trim the result to the exact length the two rates call for. Input
 * already at the target rate is copied through without a converter. Call finish once, after the
 * last push, with the same output vector.
 */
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

// soxr_t is itself a pointer type, so the handle below strips the pointer to fit unique_ptr.
struct SoxrDeleter {
  void operator()(soxr_t converter) const { soxr_delete(converter); }
};
using SoxrHandle = std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDeleter>;

AudioFailure resampling_failure(std::string text) { return AudioFailure{AudioError::Resampling, std::move(text)}; }

}  // namespace

// A band-limited fixed-ratio converter of one channel. soxr compensates its own filter delay:
// its first output sample belongs to the first input sample, so nothing is dropped at the start,
// and what it still holds when the input ends comes out through flush().
class StreamResampler::Converter {
 public:
  static std::expected<std::unique_ptr<Converter>, AudioFailure> create(std::uint32_t input_rate,
                                                                        std::uint32_t output_rate) {
    soxr_error_t error = nullptr;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    // One channel; the null I/O specification selects soxr's default of 32-bit float in and out.
    soxr_t converter = soxr_create(input_rate, output_rate, 1, &error, nullptr, &quality, nullptr);
    if (error != nullptr || converter == nullptr) {
      if (converter != nullptr) soxr_delete(converter);
      return std::unexpected(resampling_failure(error != nullptr ? error : "could not create the converter"));
    }
    // The constructor is private, so make_unique could not call it.
    return std::unique_ptr<Converter>(
        new Converter(SoxrHandle(converter), static_cast<double>(output_rate) / input_rate));
  }

  // Appends the output produced for one block of input.
  std::expected<void, AudioFailure> process(std::span<const float> block, std::vector<float>& out) {
    std::size_t consumed = 0;
    while (consumed < block.size()) {
      // Room for the output expected from the remaining input, plus 64 for samples soxr held back
      // earlier: 48000 samples going to 16000 Hz get about 16064.
      const std::size_t room = static_cast<std::size_t>(std::ceil((block.size() - consumed) * ratio_)) + 64;
      scratch_.resize(room);
      std::size_t used = 0;
      std::size_t made = 0;
      const soxr_error_t error = soxr_process(converter_.get(), block.data() + consumed, block.size() - consumed, &used,
                                              scratch_.data(), room, &made);
      if (error != nullptr) return std::unexpected(resampling_failure(error));
      out.insert(out.end(), scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(made));
      // soxr may take only part of the input, so the next round starts at the first sample it
      // left.
      consumed += used;
      // Without this check, a call that neither reads nor writes would repeat forever.
      if (used == 0 && made == 0) return std::unexpected(resampling_failure("the converter made no progress"));
    }
    return {};
  }

  // Appends one batch of what the converter still holds after the end of input; 0 when drained.
  std::expected<std::size_t, AudioFailure> flush(std::vector<float>& out) {
    constexpr std::size_t kRoom = 4096;
    scratch_.resize(kRoom);
    std::size_t made = 0;
    // A null input tells soxr that the input has ended, so no further block may be processed after
    // the first flush.
    const soxr_error_t error = soxr_process(converter_.get(), nullptr, 0, nullptr, scratch_.data(), kRoom, &made);
    if (error != nullptr) return std::unexpected(resampling_failure(error));
    out.insert(out.end(), scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(made));
    return made;
  }

 private:
  Converter(SoxrHandle converter, double ratio) : converter_(std::move(converter)), ratio_(ratio) {}

  SoxrHandle converter_;
  double ratio_;
  // Output is made here and then appended, so a caller's reserved vector never has to grow
  // beyond what it will finally hold.
  std::vector<float> scratch_;
};

StreamResampler::StreamResampler(std::uint32_t input_rate) : input_rate_(input_rate) {}
StreamResampler::~StreamResampler() = default;
StreamResampler::StreamResampler(StreamResampler&&) noexcept = default;
StreamResampler& StreamResampler::operator=(StreamResampler&&) noexcept = default;

std::expected<void, AudioFailure> StreamResampler::convert(std::span<const float> block, std::vector<float>& out) {
  // Created on first use, which lets the constructor stay free of errors; a rate soxr refuses is
  // reported by the first conversion.
  if (!converter_) {
    auto created = Converter::create(input_rate_, kTargetRate);
    if (!created) return std::unexpected(created.error());
    converter_ = std::move(*created);
  }
  const std::size_t before = out.size();
  auto done = converter_->process(block, out);
  // Counted before the result is returned, since process may have appended samples before it
  // failed.
  output_count_ += out.size() - before;
  return done;
}

std::expected<void, AudioFailure> StreamResampler::push(std::span<const float> samples, std::vector<float>& out) {
  input_count_ += samples.size();
  // This path leaves output_count_ alone; finish returns early for the same rate and does not need
  // it.
  if (input_rate_ == kTargetRate) {
    out.insert(out.end(), samples.begin(), samples.end());
    return {};
  }
  // One-second blocks, whichever way the samples arrive.
  const std::size_t block = input_rate_;
  while (!samples.empty()) {
    // A full block goes straight from the caller's memory, but only while nothing is pending;
    // otherwise it would overtake older samples.
    if (pending_.empty() && samples.size() >= block) {
      if (auto done = convert(samples.first(block), out); !done) return done;
      samples = samples.subspan(block);
      continue;
    }
    // Tops the pending block up and no further: with 1000 pending at 48000 Hz, at most 47000 are
    // taken.
    const std::size_t taken = std::min(block - pending_.size(), samples.size());
    pending_.insert(pending_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(taken));
    samples = samples.subspan(taken);
    if (pending_.size() == block) {
      if (auto done = convert(pending_, out); !done) return done;
      pending_.clear();
    }
  }
  return {};
}

std::expected<void, AudioFailure> StreamResampler::finish(std::vector<float>& out) {
  // With no input the converter was not created, so there is nothing to drain.
  if (input_rate_ == kTargetRate || input_count_ == 0) return {};
  if (!pending_.empty()) {
    if (auto done = convert(pending_, out); !done) return done;
    // Swapping with an empty vector releases the block's memory, which clear() would keep.
    std::vector<float>().swap(pending_);
  }
  // Drain the converter; bounded in case it never reports that it is empty.
  const std::uint64_t chunk = std::min<std::uint64_t>(input_rate_, input_count_);
  // The limit grows with the take: 120000 samples at 48000 Hz give 120000 / 48000 + 8 = 10
  // batches, and one of them must come back empty.
  const std::uint64_t max_batches = input_count_ / std::max<std::uint64_t>(chunk, 1) + 8;
  for (std::uint64_t batch = 0;; ++batch) {
    if (batch == max_batches) return std::unexpected(resampling_failure(std::string(kNotFlushedText)));
    const std::size_t before = out.size();
    auto made = converter_->flush(out);
    output_count_ += out.size() - before;
    if (!made) return std::unexpected(made.error());
    if (*made == 0) break;
  }
  // The length comes from the total input, so rounding happens once and not per block: 100000
  // samples from 48000 Hz to 16000 Hz give 33333.
  const auto expected =
      static_cast<std::uint64_t>(std::llround(static_cast<double>(input_count_) * kTargetRate / input_rate_));
  if (output_count_ < expected) return std::unexpected(resampling_failure(std::string(kNotFlushedText)));
  // The surplus is cut from the end of `out`, so the caller must not have removed the latest
  // samples before this call.
  out.resize(out.size() - static_cast<std::size_t>(output_count_ - expected));
  output_count_ = expected;
  return {};
}

namespace {

std::expected<std::vector<float>, AudioFailure> resample_whole(std::span<const float> samples,
                                                               std::uint32_t input_rate) {
  // Samples already at the target rate are returned as a copy, with no log line.
  if (input_rate == kTargetRate) return std::vector<float>(samples.begin(), samples.end());
  if (samples.empty()) return std::vector<float>{};
  const std::size_t n = samples.size();
  kLog.info("Resampling {} samples from {} Hz to 16000 Hz", n, input_rate);
  std::vector<float> out;
  // A rate of 0 is the converter's to refuse.
  if (input_rate > 0)
    out.reserve(static_cast<std::size_t>(std::llround(static_cast<double>(n) * kTargetRate / input_rate)) + 64);
  // Going through the streaming class gives a whole take the same blocks and trimming as one that
  // arrives in pieces.
  StreamResampler stream(input_rate);
  if (auto pushed = stream.push(samples, out); !pushed) return std::unexpected(pushed.error());
  if (auto finished = stream.finish(out); !finished) return std::unexpected(finished.error());
  kLog.info("Resampled to {} samples", out.size());
  return out;
}

}  // namespace

std::expected<std::vector<float>, AudioFailure> resample_to_16k(std::span<const float> samples,
                                                                std::uint32_t input_rate) {
  return resample_whole(samples, input_rate);
}

// Shares its whole path with resample_to_16k, so both return the same samples for the same input.
std::expected<std::vector<float>, AudioFailure> resample_to_16k_flush(std::span<const float> samples,
                                                                      std::uint32_t input_rate) {
  return resample_whole(samples, input_rate);
}

}  // namespace ferrowhistle::audio

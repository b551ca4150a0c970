/*
 * Converts decoded audio frames to mono floats, whatever their sample format or channel layout.
 * One function scales a single raw sample; the other finds each channel's sample in memory,
 * converts it through the first and appends the average.
 */
#include "services/file_import/frame_mixdown.h"

#include <cstdint>
#include <cstring>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace ferrowhistle::file_import {
namespace {

// Copies the bytes because the pointer is untyped and may not be aligned for T; a cast and read
// could be undefined.
template <class T>
T load(const void* sample) {
  T value;
  std::memcpy(&value, sample, sizeof value);
  return value;
}

}  // namespace

float convert_sample(AVSampleFormat format, const void* sample) {
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
      // Silence is 128 here: 0 gives -1, 128 gives 0 and 255 gives about 0.992.
      return (static_cast<float>(load<std::uint8_t>(sample)) - 128.0F) / 128.0F;
    case AV_SAMPLE_FMT_S16:
      // 32767 gives exactly 1, so -32768 lands just below -1.
      return static_cast<float>(load<std::int16_t>(sample)) / 32767.0F;
    case AV_SAMPLE_FMT_S32:
      return static_cast<float>(static_cast<double>(load<std::int32_t>(sample)) / 2147483648.0);
    case AV_SAMPLE_FMT_S64:
      return static_cast<float>(static_cast<double>(load<std::int64_t>(sample)) / 9223372036854775808.0);
    case AV_SAMPLE_FMT_FLT:
      return load<float>(sample);
    case AV_SAMPLE_FMT_DBL:
      return static_cast<float>(load<double>(sample));
    default:
      return 0.0F;
  }
}

bool append_mono_frame(const AVFrame& frame, std::vector<float>& mono) {
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const int width = av_get_bytes_per_sample(format);
  const int channels = frame.ch_layout.nb_channels;
  if (width <= 0 || channels <= 0 || av_get_packed_sample_fmt(format) == AV_SAMPLE_FMT_NONE) return false;
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  const auto at = [&](int channel, int index) -> const void* {
    // Planar audio keeps one buffer per channel, packed audio interleaves them in the first. For
    // packed stereo of width 2, index 3 of channel 1 lies at byte (3 * 2 + 1) * 2 = 14.
    if (planar) return frame.extended_data[channel] + static_cast<std::ptrdiff_t>(index) * width;
    return frame.extended_data[0] + (static_cast<std::ptrdiff_t>(index) * channels + channel) * width;
  };
  // Averaging keeps full-scale channels from adding up beyond the range: 0.5 and -0.25 give 0.125.
  const float scale = 1.0F / static_cast<float>(channels);
  for (int i = 0; i < frame.nb_samples; ++i) {
    if (channels == 1) {
      mono.push_back(convert_sample(format, at(0, i)));
      continue;
    }
    float sum = 0;
    for (int channel = 0; channel < channels; ++channel) sum += convert_sample(format, at(channel, i));
    mono.push_back(sum * scale);
  }
  return true;
}

}  // namespace ferrowhistle::file_import

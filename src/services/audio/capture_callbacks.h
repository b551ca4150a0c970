#pragma once
// The code the capture thread hands to the audio input layer: one data callback per sample
// format, turning each delivered buffer into mono f32 appended to the take while recording, and
// the error callback.
#include <algorithm>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/audio_input.h"
#include "services/app_state/app_state.h"
#include "services/audio/capture_target.h"

namespace ferrowhistle::audio {

// One sample as f32: integers scaled by a power of two (unsigned ones shifted to signed first,
// exactly), f32 unchanged, f64 rounded to nearest.
template <class T>
float sample_to_f32(T sample) {
  if constexpr (std::is_same_v<T, float>) {
    return sample;
  } else if constexpr (std::is_same_v<T, double>) {
    return static_cast<float>(sample);
  } else if constexpr (std::is_signed_v<T>) {
    constexpr float kScale = 1.0f / static_cast<float>(std::uint64_t{1} << (sizeof(T) * 8 - 1));
    return static_cast<float>(sample) * kScale;
  } else {
    using Signed = std::make_signed_t<T>;
    constexpr T kMidpoint = T{1} << (sizeof(T) * 8 - 1);
    // x - midpoint, wrapped into the signed type: exact for every x.
    const auto shifted = static_cast<Signed>(static_cast<T>(sample - kMidpoint));
    return sample_to_f32<Signed>(shifted);
  }
}

// Makes room for `extra` more samples with at most one allocation, growing geometrically so a
// long take is not copied on every buffer.
inline void reserve_for(std::vector<float>& out, std::size_t extra) {
  const std::size_t needed = out.size() + extra;
  if (needed > out.capacity()) out.reserve(std::max(needed, out.capacity() * 2));
}

// Appends the mono f32 form of one interleaved buffer to `out`: each frame of `channels` samples
// becomes their single-precision mean (a short last frame is averaged over its own length).
template <class T>
void append_mono(std::span<const T> buffer, std::uint16_t channels, std::vector<float>& out) {
  if (channels <= 1) {
    reserve_for(out, buffer.size());
    for (T sample : buffer) out.push_back(sample_to_f32(sample));
    return;
  }
  reserve_for(out, buffer.size() / channels + 1);
  for (std::size_t start = 0; start < buffer.size(); start += channels) {
    const std::size_t length = std::min<std::size_t>(channels, buffer.size() - start);
    float sum = 0.0f;
    for (std::size_t i = 0; i < length; ++i) sum += sample_to_f32(buffer[start + i]);
    out.push_back(sum / static_cast<float>(length));
  }
}

// The data callback for one format: drops the buffer unless recording, else appends its mono
// form to the take. The two locks are never held together.
template <class T>
void on_capture_data(std::span<const T> buffer, std::uint16_t channels, Guarded<bool>& is_recording,
                     Guarded<std::vector<float>>& audio_buffer) {
  if (!is_recording.get()) return;
  auto samples = audio_buffer.lock();
  append_mono(buffer, channels, *samples);
}

// Logs the layer's stream error, and tells `target`'s stream stops (during the take when one
// records): the layer has stopped the stream itself (its device went away, say), and what the take
// kept so far is all it gets.
void on_capture_error(const std::string& error, const CaptureTarget& target);

// Builds the layer's input stream for `format` with the matching data callback, recording into
// `target`.
std::expected<std::unique_ptr<platform::AudioInputStream>, std::string> build_capture_stream(
    platform::AudioInputDevice& device, const platform::StreamConfig& config, platform::SampleFormat format,
    std::uint16_t channels, const CaptureTarget& target);

}  // namespace ferrowhistle::audio

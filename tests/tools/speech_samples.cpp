/*
 * Makes 16 kHz test audio, either by running espeak-ng and sox or by arithmetic alone. The spoken
 * route goes from text to a WAV file to headerless 32-bit floats, which are read straight into
 * memory; a failed step or an empty result gives nullopt. That nullopt is what sends
 * speech_or_synthetic to the synthetic signal.
 */
#include "speech_samples.h"

#include "run_quietly.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>

namespace ferrowhistle::test {

std::optional<std::vector<float>> spoken_samples(std::string_view text) {
  TempFolder folder;
  if (folder.path().empty()) return std::nullopt;
  const std::string wav = (folder.path() / "speech.wav").string();
  const std::string raw = (folder.path() / "speech.f32").string();
  if (!run_quietly({"espeak-ng", "-w", wav, std::string(text)})) return std::nullopt;
  if (!run_quietly({"sox", wav, "-t", "raw", "-e", "floating-point", "-b", "32", "-L", "-r",
                    std::to_string(kSpeechSampleRate), "-c", "1", raw})) {
    return std::nullopt;
  }
  std::ifstream in(raw, std::ios::binary);
  std::vector<float> samples;
  float value = 0;
  while (in.read(reinterpret_cast<char*>(&value), sizeof value)) samples.push_back(value);
  if (samples.empty()) return std::nullopt;
  return samples;
}

std::vector<float> synthetic_speech(double seconds) {
  const auto count = static_cast<std::size_t>(std::max(0.0, seconds) * kSpeechSampleRate);
  std::vector<float> samples(count);
  double phase = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kSpeechSampleRate;
    const double pitch = 120.0 + 30.0 * std::sin(2 * std::numbers::pi * 0.7 * t);
    // The phase is summed sample by sample because the pitch glides between 90 and 150 Hz; sin(2 *
    // pi * pitch * t) would not follow the momentary pitch.
    phase += 2 * std::numbers::pi * pitch / kSpeechSampleRate;
    const double envelope = 0.5 * (1 - std::cos(2 * std::numbers::pi * 4.0 * t));  // four syllables a second
    double voice = 0;
    for (int h = 1; h <= 8; ++h) voice += std::sin(h * phase) / h;
    // The harmonic weights 1 + 1/2 + ... + 1/8 add up to about 2.72, so no sample exceeds 0.25 *
    // 2.72 = 0.68 in size.
    samples[i] = static_cast<float>(0.25 * envelope * voice);
  }
  return samples;
}

std::vector<float> speech_or_synthetic(std::string_view text, double fallback_seconds) {
  if (auto spoken = spoken_samples(text)) return std::move(*spoken);
  return synthetic_speech(fallback_seconds);
}

}  // namespace ferrowhistle::test

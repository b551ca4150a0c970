#pragma once
// Real speech for the preparation tests, made at test time with espeak-ng and sox in a
// temporary folder: a spoken sentence at 48 kHz, padded with silence (with and without low
// noise), and the same sentence ending in a tone burst.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace ferrowhistle::testing {

struct Wav {
  std::vector<float> samples;  // mono
  int rate = 0;
};

// Reads a mono WAV file with libsndfile (an empty result when it cannot be read).
Wav read_wav(const std::filesystem::path& path);

struct SpeechFixture {
  int rate = 48000;
  std::vector<float> clean;          // the sentence alone
  std::vector<float> silent_padded;  // lead silence + sentence + tail silence, digital silence
  std::vector<float> padded;         // the same under low white noise throughout
  std::vector<float> tone_ending;    // the sentence followed at once by a tone burst up to the last sample
  double lead_seconds = 0;           // silence added before the sentence
  double speech_start = 0;           // seconds into `padded` where the speech begins
  double speech_end = 0;             // and where it ends
  double tone_seconds = 0;
  double tone_amplitude = 0;
};

// Built once per test run; fails the calling test (empty samples) if the tools are missing.
const SpeechFixture& speech_fixture();

// RMS of samples[begin, end).
double rms(const std::vector<float>& samples, std::size_t begin, std::size_t end);

}  // namespace ferrowhistle::testing

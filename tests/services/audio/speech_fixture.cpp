/*
 * Builds the test recordings by running shell commands and loading their WAV output into memory.
 * The first call to speech_fixture runs build, which chains the tools, reads each result through
 * read_wav and measures the speech position with sound_extent. If a command fails, the fixture
 * keeps its defaults, so callers must check for empty samples before using it.
 */
#include "speech_fixture.h"

#include <fmt/format.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>

#include "support/temp_folder.h"

namespace ferrowhistle::testing {
namespace {

namespace fs = std::filesystem;

// Placed inside single quotes in a shell command, so it must not contain one.
constexpr const char* kSentence = "The claim for water damage was filed on Monday, and the adjuster will call back.";
constexpr double kLead = 1.0;
constexpr double kTail = 1.5;
constexpr double kToneSeconds = 0.12;
constexpr double kToneAmplitude = 0.5;

// True only for exit status zero, so a tool that is not installed counts as a failure.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// First and last sample louder than 2% of the peak: where the spoken sound starts and ends.
std::pair<std::size_t, std::size_t> sound_extent(const std::vector<float>& samples) {
  float peak = 0.0f;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  const float threshold = peak * 0.02f;
  std::size_t first = 0, last = 0;
  bool seen = false;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::fabs(samples[i]) <= threshold) continue;
    if (!seen) first = i;
    seen = true;
    last = i;
  }
  // The end is exclusive. Silent or empty input never passes the threshold test and gives {0, 1}.
  return {first, last + 1};
}

SpeechFixture build() {
  SpeechFixture f;
  const test::TempFolder temp;
  const fs::path& dir = temp.path();
  if (dir.empty()) return f;
  const auto p = [&](const char* name) { return (dir / name).string(); };
  // Order matters: later commands read files written by earlier ones, and && stops at the first
  // failure. The soxi substitution stands outside single quotes so that the shell expands it,
  // making the noise as long as the padded speech.
  const bool made = run(fmt::format("espeak-ng -v en-us -s 160 -w '{}' '{}'", p("voice.wav"), kSentence)) &&
                    run(fmt::format("sox '{}' -r 48000 -c 1 -b 16 '{}' norm -3", p("voice.wav"), p("clean.wav"))) &&
                    run(fmt::format("sox '{}' '{}' pad {} {}", p("clean.wav"), p("padded_quiet.wav"), kLead, kTail)) &&
                    run(fmt::format("sox -R -n -r 48000 -c 1 -b 16 '{}' synth {} whitenoise vol 0.002", p("noise.wav"),
                                    "$(soxi -D '" + p("padded_quiet.wav") + "')")) &&
                    run(fmt::format("sox -m '{}' '{}' '{}'", p("padded_quiet.wav"), p("noise.wav"), p("padded.wav"))) &&
                    run(fmt::format("sox -n -r 48000 -c 1 -b 16 '{}' synth {} sine 1000 vol {}", p("tone.wav"),
                                    kToneSeconds, kToneAmplitude)) &&
                    run(fmt::format("sox '{}' '{}' '{}'", p("clean.wav"), p("tone.wav"), p("tone_ending.wav")));
  if (made) {
    f.clean = read_wav(p("clean.wav")).samples;
    f.silent_padded = read_wav(p("padded_quiet.wav")).samples;
    f.padded = read_wav(p("padded.wav")).samples;
    f.tone_ending = read_wav(p("tone_ending.wav")).samples;
    const auto [first, last] = sound_extent(f.clean);
    f.lead_seconds = kLead;
    // Offsets are measured in the clean take, then moved by the lead: first = 4800 gives 1.0 +
    // 4800 / 48000 = 1.1 s.
    f.speech_start = kLead + static_cast<double>(first) / f.rate;
    f.speech_end = kLead + static_cast<double>(last) / f.rate;
    f.tone_seconds = kToneSeconds;
    f.tone_amplitude = kToneAmplitude;
  }
  return f;
}

}  // namespace

Wav read_wav(const std::filesystem::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  Wav wav;
  wav.rate = info.samplerate;
  std::vector<float> interleaved(static_cast<std::size_t>(info.frames) * info.channels);
  sf_readf_float(file, interleaved.data(), info.frames);
  sf_close(file);
  wav.samples.resize(static_cast<std::size_t>(info.frames));
  // Keeps the first channel of each frame.
  for (std::size_t i = 0; i < wav.samples.size(); ++i) wav.samples[i] = interleaved[i * info.channels];
  return wav;
}

const SpeechFixture& speech_fixture() {
  // A failed build is kept too and is not retried.
  static const SpeechFixture fixture = build();
  return fixture;
}

double rms(const std::vector<float>& samples, std::size_t begin, std::size_t end) {
  // Avoids dividing by zero. A non-empty range must lie within samples, as indexing is unchecked.
  if (end <= begin) return 0.0;
  double sum = 0.0;
  for (std::size_t i = begin; i < end; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(end - begin));
}

}  // namespace ferrowhistle::testing

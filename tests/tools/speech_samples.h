#pragma once
// Audio for tests that feed a recogniser: 16 kHz mono float samples in [-1, 1].
#include <optional>
#include <string_view>
#include <vector>

namespace ferrowhistle::test {

inline constexpr int kSpeechSampleRate = 16000;

// `text` spoken by espeak-ng and converted by sox; nullopt when either tool is missing or fails.
std::optional<std::vector<float>> spoken_samples(std::string_view text);

// A deterministic voice-like signal (a gliding harmonic tone with a syllable-rate envelope)
// for machines without espeak-ng or sox.
std::vector<float> synthetic_speech(double seconds);

// Spoken samples when the tools are there, else synthetic_speech of about the same length.
std::vector<float> speech_or_synthetic(std::string_view text, double fallback_seconds);

}  // namespace ferrowhistle::test

#pragma once
// The recording handed to the speaker-label worker: a 16 kHz mono 16-bit WAV file that only the
// owner can read, under a fresh random name in the private temporary audio folder.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace ferrowhistle::diarization {

inline constexpr std::string_view kTempWavPrefix = "ferrowhistle-pyannote-";

// Clamped to -1..1, scaled by 32767 and rounded half away from zero; not-a-number gives 0.
std::int16_t pcm16_of(float sample);

// The system's temporary folder, for an engine not given the private one.
std::filesystem::path temp_wav_folder();

// Creates the file exclusively (mode 0600) in `folder` and writes the samples. On failure nothing
// is left behind and the error is the whole message ("Failed to create pyannote temp WAV: …",
// "Failed to write …", "Failed to finalize …").
std::expected<std::filesystem::path, std::string> write_temp_wav(std::span<const float> samples,
                                                                 const std::filesystem::path& folder);

// Deletes the file; a missing file is fine, other failures are logged.
void remove_temp_wav(const std::filesystem::path& path);

}  // namespace ferrowhistle::diarization

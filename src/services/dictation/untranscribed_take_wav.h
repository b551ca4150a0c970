#pragma once
// One take that could not be transcribed, written as a WAV file the user can later drop onto the
// window: mono 32-bit float at the capture rate, never overwriting another file.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace ferrowhistle::dictation {

// "Ferrowhistle recording {stamp}.wav" with the local time of `now` as "%Y-%m-%d %H-%M-%S".
std::string untranscribed_take_file_name(std::chrono::system_clock::time_point now, unsigned number = 1);

// Creates the first free name in `folder` ("… (2).wav" up to "… (1000).wav" after the plain one)
// exclusively with mode 0600 and writes the samples as a WAVE_FORMAT_EXTENSIBLE IEEE-float file.
// A partial file is removed. Errors: "could not create {path}: {error}", "could not write {path}: {error}".
std::expected<std::filesystem::path, std::string> write_untranscribed_take_wav(
    std::span<const float> samples, std::uint32_t rate, const std::filesystem::path& folder,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace ferrowhistle::dictation

#pragma once
// The private folder for the speaker-label worker's temporary WAV files, and the removal of
// leftovers of earlier runs.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace ferrowhistle::diarization {

// Creates "tmp-audio" in the data folder with owner-only access; the error is the system's text.
std::expected<std::filesystem::path, std::string> prepare_private_temp_audio_dir(
    const std::filesystem::path& app_data_folder);
// Remembers the folder for the process; only the first call counts.
void remember_private_temp_audio_dir(const std::filesystem::path& folder);
std::optional<std::filesystem::path> private_temp_audio_dir();

// Deletes "ferrowhistle-pyannote-*.wav" files last modified at least two hours ago.
void remove_stale_pyannote_temp_files(
    const std::filesystem::path& folder,
    std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

}  // namespace ferrowhistle::diarization

#pragma once
// The private folder for the speaker-label worker's temporary WAV files, and the removal of
// leftovers of earlier runs.
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace ferrowhistle::diarization {

// Creates "tmp-audio" in the data folder with owner-only access; the error is the system's text.
std::expected<std::filesystem::path, std::string> prepare_private_temp_audio_dir(
    const std::filesystem::path& app_data_folder);

// The prepared folder, remembered for the rest of the run; only the first folder counts.
class TempAudioFolder {
 public:
  void remember(const std::filesystem::path& folder);
  const std::optional<std::filesystem::path>& get() const { return folder_; }

 private:
  std::once_flag once_;
  std::optional<std::filesystem::path> folder_;
};

// Deletes "ferrowhistle-pyannote-*.wav" files last modified at least two hours ago.
void remove_stale_pyannote_temp_files(
    const std::filesystem::path& folder,
    std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

}  // namespace ferrowhistle::diarization

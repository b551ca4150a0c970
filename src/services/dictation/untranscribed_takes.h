#pragma once
// The private folder where takes that could not be transcribed are kept as WAV files, so that
// the user can transcribe them later as files.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::dictation {

inline constexpr std::string_view kUntranscribedTakesFolderName = "Recordings not transcribed";

// The folder inside the application's data folder, created if missing and made owner-only
// (0700). Errors: "no folder to keep the recording in: {}", "could not create {}: {}",
// "could not make {} private: {}".
std::expected<std::filesystem::path, std::string> untranscribed_takes_dir();

// The same below a given application data folder; nullopt when the home folder is unknown.
std::expected<std::filesystem::path, std::string> untranscribed_takes_dir_in(
    const std::optional<std::filesystem::path>& app_data_folder);

}  // namespace ferrowhistle::dictation

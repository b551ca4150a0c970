#pragma once
// The program's own copy of the speaker-label runner script, which the persistent worker runs in
// preference to the package's script. The copy is compared byte for byte with the carried script
// at every engine creation and rewritten (temporary file, flush to disk, rename) when it differs.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ferrowhistle::diarization {

inline constexpr std::string_view kRunnerCopyName = "ferrowhistle_pyannote_runner.py";

// The runner script the program carries.
std::string_view carried_runner_script();

// Makes the folder owner-only and puts the script in it as kRunnerCopyName (mode 0600) unless an
// identical copy is there; gives the copy's path. Errors: "Failed to prepare speaker label runner
// directory: …", "Failed to write speaker label runner: …".
std::expected<std::filesystem::path, std::string> write_runner_copy(const std::filesystem::path& runner_folder,
                                                                    std::string_view script = carried_runner_script());

}  // namespace ferrowhistle::diarization

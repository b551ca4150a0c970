#pragma once
// Keeping a take that could not be transcribed, so that it is never silently lost: the samples
// go into a WAV file in the private folder of untranscribed takes and the user is told where.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "services/diarization/temp_audio.h"
#include "services/dictation/recording.h"

namespace ferrowhistle::dictation {

// The sentence appended to a headline when the take was kept as `file_name`.
std::string kept_take_message(std::string_view headline, std::string_view file_name);
// The headline followed by " The recording could not be saved.".
std::string take_not_kept_message(std::string_view headline);

// Where the kept takes go: the usual folder, and the one tried when it cannot be used.
struct KeepFolders {
  std::optional<std::filesystem::path> app_data_folder;
  std::optional<std::filesystem::path> fallback_folder;
  // The program's own: its data folder and the private temporary audio folder.
  static KeepFolders current(const diarization::TempAudioFolder& temp_audio);
};

// Writes the samples and answers the user message: the headline alone when there is nothing to
// keep (no samples or a rate of 0), the kept-file message, or the could-not-be-saved message.
// `reason` is only logged.
std::string keep_untranscribed_samples(std::span<const float> samples, std::uint32_t rate, std::string_view headline,
                                       std::string_view reason, const KeepFolders& folders);

// The same for the take in `audio_buffer`, which is left empty.
std::string keep_untranscribed_take(Recording& recording, std::string_view headline, std::string_view reason,
                                    const KeepFolders& folders);

}  // namespace ferrowhistle::dictation

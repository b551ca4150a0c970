/*
 * Saves the audio of a take that gave no transcript and builds the sentence the user reads. The
 * recording variant empties the shared buffer and passes the samples on; the sample variant tries
 * the usual folder, then the fallback, and picks the message by the result. Error details go to
 * the log, not into that sentence.
 */
#include "services/dictation/keep_take.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "core/log.h"
#include "platform/paths.h"
#include "services/diarization/temp_audio.h"
#include "services/dictation/untranscribed_take_wav.h"
#include "services/dictation/untranscribed_takes.h"

namespace ferrowhistle::dictation {
namespace fs = std::filesystem;
namespace {

constexpr log::Logger kLog{"ferrowhistle::commands::transcription"};

std::expected<fs::path, std::string> write_in_usual_folder(std::span<const float> samples, std::uint32_t rate,
                                                           const KeepFolders& folders) {
  // A folder that cannot be had and a file that cannot be written both come back as an error, so
  // the caller answers both with the fallback folder.
  auto folder = untranscribed_takes_dir_in(folders.app_data_folder);
  if (!folder) return std::unexpected(std::move(folder.error()));
  return write_untranscribed_take_wav(samples, rate, *folder);
}

}  // namespace

std::string kept_take_message(std::string_view headline, std::string_view file_name) {
  return fmt::format(
      "{} Your recording was kept as \"{}\" in Ferrowhistle's private folder. To transcribe it later, use Show "
      "recording and drop the file onto the Ferrowhistle window.",
      headline, file_name);
}

std::string take_not_kept_message(std::string_view headline) {
  return fmt::format("{} The recording could not be saved.", headline);
}

KeepFolders KeepFolders::current(const diarization::TempAudioFolder& temp_audio) {
  return KeepFolders{platform::paths::app_data_folder(), temp_audio.get()};
}

std::string keep_untranscribed_samples(std::span<const float> samples, std::uint32_t rate, std::string_view headline,
                                       std::string_view reason, const KeepFolders& folders) {
  if (samples.empty() || rate == 0) {
    kLog.warn("Take not transcribed ({}); no audio to keep", reason);
    return std::string(headline);
  }
  auto kept = write_in_usual_folder(samples, rate, folders);
  // Without a fallback folder the first error stays in `kept` and leads to the not-kept message
  // below.
  if (!kept && folders.fallback_folder) {
    // The take matters more than where it lands: the private temporary folder is owner-only too.
    kLog.warn("Take not transcribed ({}); the usual folder failed ({}), trying {}", reason, kept.error(),
              folders.fallback_folder->string());
    auto fallback = write_untranscribed_take_wav(samples, rate, *folders.fallback_folder);
    if (fallback) {
      kept = std::move(fallback);
    } else {
      // Both causes are logged together, first folder first, as in "disk full; access denied".
      kept = std::unexpected(fmt::format("{}; {}", kept.error(), fallback.error()));
    }
  }
  if (!kept) {
    kLog.error("Take not transcribed ({}); keeping the audio failed: {}", reason, kept.error());
    return take_not_kept_message(headline);
  }
  // The message names the file alone; the full path is left out of it.
  const std::string file_name = kept->filename().string();
  kLog.warn("Take not transcribed ({}); kept {} samples as {}", reason, samples.size(), file_name);
  return kept_take_message(headline, file_name);
}

std::string keep_untranscribed_take(Recording& recording, std::string_view headline, std::string_view reason,
                                    const KeepFolders& folders) {
  // The lock is a temporary that ends with this statement, so the buffer is free again before the
  // slow file write. The exchange moves the samples out without copying them.
  std::vector<float> samples = std::exchange(*recording.audio_buffer->lock(), {});
  const std::uint32_t rate = recording.sample_rate->get();
  return keep_untranscribed_samples(samples, rate, headline, reason, folders);
}

}  // namespace ferrowhistle::dictation

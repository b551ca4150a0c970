/*
 * Prepares an owner-only folder for temporary recordings and clears old ones out of a folder by
 * file name and age. TempAudioFolder keeps the first path it is given, and later calls to remember
 * change nothing.
 */
#include "services/diarization/temp_audio.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/log.h"

namespace ferrowhistle::diarization {
namespace fs = std::filesystem;
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::pyannote_diarization_engine"};
constexpr std::chrono::seconds kStaleAfter{7200};

}  // namespace

std::expected<fs::path, std::string> prepare_private_temp_audio_dir(const fs::path& app_data_folder) {
  const fs::path folder = app_data_folder / "tmp-audio";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(error.message());
  // create_directories also succeeds on a folder that is already there and leaves its mode alone,
  // so the mode is set on every call.
  if (::chmod(folder.c_str(), 0700) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return folder;
}

void TempAudioFolder::remember(const fs::path& folder) {
  std::call_once(once_, [&] { folder_ = folder; });
}

void remove_stale_pyannote_temp_files(const fs::path& folder, fs::file_time_type now) {
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error) return;
  std::size_t removed = 0;
  for (const auto& entry : listing) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("ferrowhistle-pyannote-") || !name.ends_with(".wav")) continue;
    std::error_code ignored;
    const auto modified = entry.last_write_time(ignored);
    // A file whose age cannot be read is kept; at 7199 s it stays, at 7200 s it goes.
    if (ignored || now - modified < kStaleAfter) continue;
    if (fs::remove(entry.path(), ignored)) ++removed;
  }
  if (removed > 0) kLog.info("Removed {} leftover speaker-label temp audio file(s)", removed);
}

}  // namespace ferrowhistle::diarization

/*
 * Turns float samples into a WAV file on disk and deletes such files again. write_temp_wav creates
 * the file itself, hands the descriptor to libsndfile and feeds it blocks converted by pcm16_of.
 * Errors after the file exists go through failure, which deletes it before reporting. On success
 * the file is left for the caller to delete with remove_temp_wav.
 */
#include "services/diarization/temp_wav.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "services/diarization/temp_audio.h"
#include "util/uuid.h"

namespace ferrowhistle::diarization {
namespace fs = std::filesystem;
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::pyannote_diarization_engine"};
constexpr int kWavSampleRate = 16000;
constexpr std::size_t kSamplesPerWrite = 4096;  // 8192 bytes of PCM

std::unexpected<std::string> failure(std::string_view what, std::string_view detail, const fs::path& path) {
  remove_temp_wav(path);
  return std::unexpected("Failed to " + std::string(what) + " pyannote temp WAV: " + std::string(detail));
}

}  // namespace

std::int16_t pcm16_of(float sample) {
  // Tested first because clamp lets NaN through, and converting NaN to an integer is undefined.
  if (std::isnan(sample)) return 0;
  const float clamped = std::clamp(sample, -1.0f, 1.0f);
  // 0.5 becomes 16383.5 and rounds to 16384; -1 gives -32767, so -32768 is never produced.
  return static_cast<std::int16_t>(std::round(clamped * 32767.0f));
}

fs::path temp_wav_folder() {
  std::error_code error;
  fs::path system = fs::temp_directory_path(error);
  return error ? fs::path("/tmp") : system;
}

std::expected<fs::path, std::string> write_temp_wav(std::span<const float> samples, const fs::path& folder) {
  std::string name;
  try {
    name = std::string(kTempWavPrefix) + uuid::new_v4() + ".wav";
  } catch (const std::exception& error) {
    return std::unexpected("Failed to create pyannote temp WAV: " + std::string(error.what()));
  }
  const fs::path path = folder / name;
  // O_EXCL: a name that exists already (or a planted link) is an error, never overwritten.
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) {
    return std::unexpected("Failed to create pyannote temp WAV: " + std::string(std::strerror(errno)));
  }
  SF_INFO info{};
  info.samplerate = kWavSampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
  // SF_TRUE hands over the descriptor, so sf_close closes it as well.
  SNDFILE* file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE);
  if (file == nullptr) {
    const std::string detail = sf_strerror(nullptr);
    ::close(descriptor);
    return failure("create", detail, path);
  }
  std::array<short, kSamplesPerWrite> buffer;
  for (std::size_t start = 0; start < samples.size(); start += kSamplesPerWrite) {
    // The last block may be short: 10000 samples go out as 4096, 4096 and 1808.
    const std::size_t count = std::min(kSamplesPerWrite, samples.size() - start);
    for (std::size_t i = 0; i < count; ++i) buffer[i] = pcm16_of(samples[start + i]);
    if (sf_write_short(file, buffer.data(), static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count)) {
      // The text is copied before sf_close frees the handle it is read from.
      const std::string detail = sf_strerror(file);
      sf_close(file);
      return failure("write", detail, path);
    }
  }
  sf_write_sync(file);
  // Closing completes the header and can itself fail. The handle is gone by then, so the text
  // comes from the returned code.
  if (const int closed = sf_close(file); closed != 0) return failure("finalize", sf_error_number(closed), path);
  return path;
}

void remove_temp_wav(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    kLog.warn("Could not remove pyannote temp WAV: {}", error.message());
  }
}

}  // namespace ferrowhistle::diarization

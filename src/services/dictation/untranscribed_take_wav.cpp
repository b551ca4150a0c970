/*
 * Writes one take to a new WAV file under a name made from the local time.
 * write_untranscribed_take_wav claims a free name, then hands the open descriptor to
 * write_samples, which feeds libsndfile in blocks. If that fails, write_failure deletes the
 * partial file and words the error.
 */
#include "services/dictation/untranscribed_take_wav.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace ferrowhistle::dictation {
namespace fs = std::filesystem;
namespace {

constexpr unsigned kMaxNumber = 1000;
constexpr std::size_t kSamplesPerWrite = 2048;  // 8192 bytes of float samples

// Called only once the exclusive open has created path, so the removal is aimed at this call's own
// file. A failed removal is ignored so that the caller gets the reason for the write failure.
std::unexpected<std::string> write_failure(const fs::path& path, std::string_view detail) {
  std::error_code ignored;
  fs::remove(path, ignored);
  return std::unexpected(fmt::format("could not write {}: {}", path.string(), detail));
}

// The file is opened by the caller (exclusively), so libsndfile never decides about overwriting.
std::expected<void, std::string> write_samples(int descriptor, std::span<const float> samples, std::uint32_t rate) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 1;
  info.format = SF_FORMAT_WAVEX | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE;
  // SF_TRUE passes ownership of the descriptor to libsndfile, so sf_close below closes it as well.
  SNDFILE* file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE);
  if (file == nullptr) {
    ::close(descriptor);
    return std::unexpected(std::string(sf_strerror(nullptr)));
  }
  // Only the format, fact and data chunks; no peak summary.
  sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  // The last block is cut to what is left: 5000 samples go out as 2048, 2048 and 904. A short
  // count from sf_write_float is treated as a failure.
  for (std::size_t start = 0; start < samples.size(); start += kSamplesPerWrite) {
    const auto count = static_cast<sf_count_t>(std::min(kSamplesPerWrite, samples.size() - start));
    if (sf_write_float(file, samples.data() + start, count) != count) {
      std::string detail = sf_strerror(file);
      sf_close(file);
      return std::unexpected(std::move(detail));
    }
  }
  // Closing completes the header, so an error here means an unfinished file and is reported like a
  // failed write.
  if (const int closed = sf_close(file); closed != 0) return std::unexpected(std::string(sf_error_number(closed)));
  return {};
}

}  // namespace

// The stamp resolves to one second, so two takes within the same second get the same stamp and
// differ only by number. Numbers 0 and 1 both give the plain name.
std::string untranscribed_take_file_name(std::chrono::system_clock::time_point now, unsigned number) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local);
  if (number <= 1) return fmt::format("Ferrowhistle recording {}.wav", stamp);
  return fmt::format("Ferrowhistle recording {} ({}).wav", stamp, number);
}

std::expected<fs::path, std::string> write_untranscribed_take_wav(std::span<const float> samples, std::uint32_t rate,
                                                                  const fs::path& folder,
                                                                  std::chrono::system_clock::time_point now) {
  fs::path path;
  int descriptor = -1;
  // O_EXCL makes the test for a free name and the creation one step. If the plain name and "(2)"
  // exist, the third pass creates "(3)". When all 1000 names are taken, the error below names the
  // last one tried.
  for (unsigned number = 1; number <= kMaxNumber && descriptor < 0; ++number) {
    path = folder / untranscribed_take_file_name(now, number);
    descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Only a taken name is worth another number; other errors, such as a missing folder, end the
    // search at once with errno still set for the message.
    if (descriptor < 0 && errno != EEXIST) break;
  }
  if (descriptor < 0)
    return std::unexpected(fmt::format("could not create {}: {}", path.string(), std::strerror(errno)));
  // The mode asked of open() is narrowed by the user's mask only; make it exactly owner read/write.
  ::fchmod(descriptor, 0600);
  if (auto written = write_samples(descriptor, samples, rate); !written) return write_failure(path, written.error());
  return path;
}

}  // namespace ferrowhistle::dictation

/*
 * Puts a script on disk so that its final name holds either the earlier content or the whole new
 * one. write_runner_copy prepares the folder, returns at once when the present copy matches, and
 * otherwise fills a uniquely named hidden file beside it, syncs it and renames it over the copy.
 * The helpers hand back bare system error texts, to which write_runner_copy adds its prefixes.
 */
#include "services/diarization/runner_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "embed/pyannote_runner_script.h"
#include "util/uuid.h"

namespace ferrowhistle::diarization {
namespace fs = std::filesystem;
namespace {

bool holds_exactly(const fs::path& path, std::string_view script) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable copy counts as different, so it is written anew.
  if (!in) return false;
  const std::string present((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return present == script;
}

// Takes over fd and closes it on every path, so the caller must not close it again.
std::expected<void, std::string> write_and_sync(int fd, std::string_view script) {
  std::string_view rest = script;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // The text is taken before close, which may change errno.
      const std::string error = written < 0 ? std::strerror(errno) : "write accepted no bytes";
      ::close(fd);
      return std::unexpected(error);
    }
    // write may accept only part: of 10000 bytes with 4096 taken, the loop goes on with the last
    // 5904.
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  int synced = 0;
  do {
    synced = ::fsync(fd);
  } while (synced != 0 && errno == EINTR);
  if (synced != 0) {
    const std::string error = std::strerror(errno);
    ::close(fd);
    return std::unexpected(error);
  }
  if (::close(fd) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

// Writes a new file and forces it to the disk; a file it created and could not finish is removed.
std::expected<void, std::string> write_through(const fs::path& temporary, std::string_view script) {
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  auto written = write_and_sync(fd, script);
  if (!written) ::unlink(temporary.c_str());
  return written;
}
}  // namespace

std::string_view carried_runner_script() { return embed::pyannote_runner_script(); }

std::expected<fs::path, std::string> write_runner_copy(const fs::path& runner_folder, std::string_view script) {
  std::error_code error;
  fs::create_directories(runner_folder, error);
  if (error) return std::unexpected("Failed to prepare speaker label runner directory: " + error.message());
  // create_directories leaves the mode of an existing folder alone, so the mode is set each time.
  if (::chmod(runner_folder.c_str(), 0700) != 0) {
    return std::unexpected("Failed to prepare speaker label runner directory: " + std::string(std::strerror(errno)));
  }
  const fs::path copy = runner_folder / kRunnerCopyName;
  if (holds_exactly(copy, script)) return copy;

  fs::path temporary;
  try {
    // The same folder keeps the rename within one file system, where it replaces the copy in one
    // step.
    temporary = runner_folder / ("." + std::string(kRunnerCopyName) + "." + uuid::new_v4());
  } catch (const std::exception& failure) {
    return std::unexpected("Failed to write speaker label runner: " + std::string(failure.what()));
  }
  auto written = write_through(temporary, script);
  if (written) {
    fs::rename(temporary, copy, error);
    if (error) {
      written = std::unexpected(error.message());
      std::error_code ignored;
      fs::remove(temporary, ignored);
    }
  }
  if (!written) return std::unexpected("Failed to write speaker label runner: " + written.error());
  return copy;
}

}  // namespace ferrowhistle::diarization

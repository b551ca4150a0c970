#include "services/exports/named_temporaries.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "services/exports/export_file.h"

namespace ferrowhistle::exports {
namespace {

namespace fs = std::filesystem;

std::mutex g_record_lock;
std::optional<fs::path> g_record_folder;

std::optional<fs::path> noted_record_folder() {
  std::lock_guard guard(g_record_lock);
  return g_record_folder;
}

// A note: a link in the record folder whose target is the temporary.
std::optional<fs::path> note_temporary(const fs::path& temporary) {
  const auto folder = noted_record_folder();
  if (!folder) return std::nullopt;
  unsigned char random[8];
  if (RAND_bytes(random, sizeof random) != 1) return std::nullopt;
  std::string name;
  for (const unsigned char byte : random) name += fmt::format("{:02x}", byte);
  const fs::path link = *folder / name;
  if (::symlink(temporary.c_str(), link.c_str()) != 0) return std::nullopt;
  return link;
}

// Whether an export still holds the temporary: its lock is taken.
bool export_holds(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
    return false;
  }
  return true;
}

}  // namespace

void note_named_temporaries_in(const fs::path& record_folder) {
  std::error_code ignored;
  fs::create_directories(record_folder, ignored);
  ::chmod(record_folder.c_str(), 0700);
  std::lock_guard guard(g_record_lock);
  g_record_folder = record_folder;
}

HeldTemporary::HeldTemporary(int fd, const fs::path& temporary) : lock_fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0)) {
  if (lock_fd_ >= 0) (void)::flock(lock_fd_, LOCK_EX | LOCK_NB);
  note_ = note_temporary(temporary);
}

HeldTemporary::HeldTemporary(HeldTemporary&& other) noexcept
    : lock_fd_(std::exchange(other.lock_fd_, -1)), note_(std::exchange(other.note_, std::nullopt)) {}

HeldTemporary::~HeldTemporary() {
  if (note_) ::unlink(note_->c_str());
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void remove_abandoned_temporaries() {
  const auto folder = noted_record_folder();
  if (!folder) return;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(*folder, error)) {
    std::error_code unreadable;
    const fs::path temporary = fs::read_symlink(entry.path(), unreadable);
    if (unreadable) continue;
    // Only a temporary of an export's naming, a regular file of this user's, is removed.
    if (is_named_temporary(temporary)) {
      const int fd = ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      struct stat info {};
      if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
        if (export_holds(fd)) {
          ::close(fd);
          continue;
        }
        ::unlink(temporary.c_str());
      }
      if (fd >= 0) ::close(fd);
    }
    ::unlink(entry.path().c_str());
  }
}

}  // namespace ferrowhistle::exports

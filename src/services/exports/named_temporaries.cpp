#include "services/exports/named_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/log.h"
#include "services/exports/export_file.h"

namespace ferrowhistle::exports {
namespace {

namespace fs = std::filesystem;

constexpr log::Logger kLog{"ferrowhistle::services::exports"};
constexpr std::size_t kNoteRandomDigits = 16;

std::mutex g_record_lock;
// The record folder, opened without following a link; -1 when there is none.
int g_record_fd = -1;

// A duplicate of the record folder's descriptor, or -1.
int record_folder_fd() {
  std::lock_guard guard(g_record_lock);
  return g_record_fd < 0 ? -1 : ::fcntl(g_record_fd, F_DUPFD_CLOEXEC, 0);
}

// Which file a note means: the one with this device and inode at the note's path.
struct Identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const Identity&) const = default;
};

Identity identity_of(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

bool is_lower_hex(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::optional<std::uint64_t> hex_number(std::string_view text) {
  std::uint64_t value = 0;
  if (!is_lower_hex(text) || text.size() > 16) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// What a record folder entry's name says: a note of this kind with its identity, a note of the
// earlier kind (16 hex digits alone), or no note (nothing).
struct NoteName {
  std::optional<Identity> identity;
};
std::optional<NoteName> read_note_name(std::string_view name) {
  if (name.size() == kNoteRandomDigits && is_lower_hex(name)) return NoteName{};
  const auto first = name.find('-');
  if (first != kNoteRandomDigits || !is_lower_hex(name.substr(0, first))) return std::nullopt;
  const auto second = name.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto device = hex_number(name.substr(first + 1, second - first - 1));
  const auto inode = hex_number(name.substr(second + 1));
  if (!device || !inode) return std::nullopt;
  return NoteName{Identity{*device, *inode}};
}

// Opens folder (absolute, with no "." or "..") one component at a time, never through a link.
int open_folder_without_links(const fs::path& folder) {
  if (!folder.is_absolute()) return -1;
  int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (const auto& part : folder.relative_path()) {
    if (fd < 0) return -1;
    if (part.empty()) continue;  // a trailing separator
    if (part == "." || part == "..") {
      ::close(fd);
      return -1;
    }
    const int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  return fd;
}

// Whether an export still holds the temporary: its lock is taken.
bool export_holds(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
    return false;
  }
  return true;
}

// The file at name in folder_fd when it is the noted one: a regular file of this user's with
// that identity, reached without a link.
bool is_noted_file(int folder_fd, const std::string& name, const Identity& noted) {
  struct stat info {};
  return ::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
         info.st_uid == ::geteuid() && identity_of(info) == noted;
}

enum class Settled { Removed, Held, NotThere };

// Removes the noted temporary unless an export holds it; leaves everything that is not it.
Settled settle_noted(const fs::path& temporary, const Identity& noted) {
  if (!is_named_temporary(temporary)) return Settled::NotThere;
  const int folder_fd = open_folder_without_links(temporary.parent_path());
  if (folder_fd < 0) return Settled::NotThere;
  const std::string name = temporary.filename().string();
  Settled settled = Settled::NotThere;
  if (is_noted_file(folder_fd, name, noted)) {
    const int fd = ::openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && identity_of(info) == noted) {
      if (export_holds(fd)) {
        settled = Settled::Held;
      } else if (is_noted_file(folder_fd, name, noted) && ::unlinkat(folder_fd, name.c_str(), 0) == 0) {
        settled = Settled::Removed;
      }
    }
    if (fd >= 0) ::close(fd);
  }
  ::close(folder_fd);
  return settled;
}

// The link a note is, with its target; nothing when name is no link of this user's.
std::optional<fs::path> note_target(int record_fd, const std::string& name) {
  struct stat info {};
  if (::fstatat(record_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode) ||
      info.st_uid != ::geteuid()) {
    return std::nullopt;
  }
  char target[PATH_MAX];
  const ssize_t size = ::readlinkat(record_fd, name.c_str(), target, sizeof target);
  if (size <= 0 || static_cast<std::size_t>(size) >= sizeof target) return std::nullopt;
  return fs::path(std::string(target, static_cast<std::size_t>(size)));
}

std::vector<std::string> entry_names(int folder_fd) {
  std::vector<std::string> names;
  const int listed = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return names;
  DIR* folder = ::fdopendir(listed);
  if (folder == nullptr) {
    ::close(listed);
    return names;
  }
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(folder);
  return names;
}

// A note for the temporary open at fd: its path, its device and inode in the note's name.
std::optional<std::string> note_temporary(int record_fd, int fd, const fs::path& temporary) {
  struct stat info {};
  if (record_fd < 0 || ::fstat(fd, &info) != 0) return std::nullopt;
  unsigned char random[kNoteRandomDigits / 2];
  if (RAND_bytes(random, sizeof random) != 1) return std::nullopt;
  std::string name;
  for (const unsigned char byte : random) name += fmt::format("{:02x}", byte);
  const Identity identity = identity_of(info);
  name += fmt::format("-{:x}-{:x}", identity.device, identity.inode);
  // The start finds the file only by a path without links.
  std::error_code unresolved;
  const fs::path folder = fs::canonical(temporary.parent_path(), unresolved);
  const fs::path target = unresolved ? temporary : folder / temporary.filename();
  if (::symlinkat(target.c_str(), record_fd, name.c_str()) != 0) return std::nullopt;
  return name;
}

}  // namespace

void note_named_temporaries_in(const fs::path& record_folder) {
  std::error_code ignored;
  fs::create_directories(record_folder.parent_path(), ignored);
  (void)::mkdir(record_folder.c_str(), 0700);
  int fd = ::open(record_folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  if (fd >= 0 && (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid())) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    kLog.warn(
        "{} is not a folder of the program's own (a link, a file or another user's): unfinished exports are "
        "not noted there",
        record_folder.string());
  } else if ((info.st_mode & 07777) != 0700) {
    (void)::fchmod(fd, 0700);
  }
  std::lock_guard guard(g_record_lock);
  if (g_record_fd >= 0) ::close(g_record_fd);
  g_record_fd = fd;
}

HeldTemporary::HeldTemporary(int fd, const fs::path& temporary)
    : lock_fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0)), record_fd_(record_folder_fd()) {
  if (lock_fd_ >= 0) (void)::flock(lock_fd_, LOCK_EX | LOCK_NB);
  note_ = note_temporary(record_fd_, fd, temporary);
}

HeldTemporary::HeldTemporary(HeldTemporary&& other) noexcept
    : lock_fd_(std::exchange(other.lock_fd_, -1)),
      record_fd_(std::exchange(other.record_fd_, -1)),
      note_(std::exchange(other.note_, std::nullopt)) {}

HeldTemporary::~HeldTemporary() {
  if (note_) ::unlinkat(record_fd_, note_->c_str(), 0);
  if (record_fd_ >= 0) ::close(record_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void remove_abandoned_temporaries() {
  const int record_fd = record_folder_fd();
  if (record_fd < 0) return;
  for (const std::string& name : entry_names(record_fd)) {
    const auto note = read_note_name(name);
    if (!note) continue;
    const auto temporary = note_target(record_fd, name);
    if (!temporary) continue;
    if (note->identity && settle_noted(*temporary, *note->identity) == Settled::Held) continue;
    ::unlinkat(record_fd, name.c_str(), 0);
  }
  ::close(record_fd);
}

}  // namespace ferrowhistle::exports

#include "platform/linux/document_reader/private_file_view.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace ferrowhistle::platform {
namespace {

namespace fs = std::filesystem;

// The view's root is an empty file system mounted over this folder of the old view.
constexpr const char* kViewRoot = "/tmp";

std::string view_failure(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

bool write_small_file(const char* path, std::string_view text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// One path of the old view to show in the new one: a link made again, or a folder or file bound
// from its descriptor (taken before the old view's names are hidden).
struct ViewEntry {
  fs::path path;
  std::string link_target;
  int fd = -1;
  bool folder = false;
};

std::optional<ViewEntry> view_entry(const fs::path& path, bool follow) {
  struct stat info {};
  if ((follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) return std::nullopt;
  ViewEntry entry{path, {}, -1, S_ISDIR(info.st_mode)};
  if (S_ISLNK(info.st_mode)) {
    std::error_code error;
    entry.link_target = fs::read_symlink(path, error).string();
    if (error) return std::nullopt;
    return entry;
  }
  if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) return std::nullopt;
  entry.fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (entry.fd < 0) return std::nullopt;
  return entry;
}

// Places the entry at its own path below root. False when the system refused.
bool place_in_view(const fs::path& root, const ViewEntry& entry) {
  const fs::path target = root / entry.path.relative_path();
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) return false;
  if (!entry.link_target.empty()) return ::symlink(entry.link_target.c_str(), target.c_str()) == 0;
  if (entry.folder) {
    fs::create_directories(target, error);
    if (error) return false;
  } else {
    const int made = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made < 0) return false;
    ::close(made);
  }
  const std::string source = "/proc/self/fd/" + std::to_string(entry.fd);
  return ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
}

// Whether a system path already shows the document (a document among the system's own files).
bool document_already_shown(const fs::path& document, std::span<const std::string_view> system_paths) {
  const std::string text = document.string();
  for (const std::string_view path : system_paths) {
    if (text.starts_with(path) && text.size() > path.size() && text[path.size()] == '/') return true;
  }
  return false;
}

}  // namespace

bool private_file_views_allowed() {
  static const bool allowed = [] {
    // A raw clone whose child ends at once: nothing of the C library runs in it.
    const long child = ::syscall(SYS_clone, CLONE_NEWUSER | CLONE_NEWNS | SIGCHLD, nullptr, nullptr, nullptr, nullptr);
    if (child == 0) ::_exit(0);
    if (child < 0) return false;
    int status = 0;
    while (::waitpid(static_cast<pid_t>(child), &status, 0) < 0 && errno == EINTR) {
    }
    return true;
  }();
  return allowed;
}

std::expected<void, std::string> enter_private_file_view(std::span<const std::string_view> system_paths,
                                                         const fs::path& document) {
  const fs::path own_document = fs::absolute(document).lexically_normal();
  const uid_t user = ::getuid();
  const gid_t group = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
    return std::unexpected(view_failure("user namespaces are not allowed"));
  // The same user and group inside, so that the files keep their owners.
  const bool mapped =
      write_small_file("/proc/self/setgroups", "deny") &&
      write_small_file("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1") &&
      write_small_file("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1");
  if (!mapped || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::unexpected(view_failure("the private view could not be set up"));
  }
  // Taken in the new namespace (a mount is bound only from its own namespace), before the view's
  // root hides any of them.
  std::vector<ViewEntry> entries;
  for (const std::string_view path : system_paths) {
    if (auto entry = view_entry(fs::path(path), false)) entries.push_back(std::move(*entry));
  }
  if (!document_already_shown(own_document, system_paths)) {
    if (auto entry = view_entry(own_document, true); entry && !entry->folder) entries.push_back(std::move(*entry));
  }
  // This process's own entries, for the C library and a sanitizer; no other process's.
  if (auto own = view_entry(fs::path("/proc/self"), true)) {
    own->path = "/proc/self";
    entries.push_back(std::move(*own));
    // Also under its number, where a sanitizer's leak check at exit looks for its threads.
    entries.push_back(ViewEntry{fs::path("/proc") / std::to_string(::getpid()), "self"});
  }
  const bool mounted = ::mount("none", kViewRoot, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755,size=1m") == 0;
  // A path the system refuses to show is missing from the view: what needs it fails to read.
  for (const ViewEntry& entry : entries) {
    if (mounted) (void)place_in_view(fs::path(kViewRoot), entry);
    if (entry.fd >= 0) ::close(entry.fd);
  }
  if (!mounted || ::chdir(kViewRoot) != 0 || ::syscall(SYS_pivot_root, ".", ".") != 0) {
    // The old view whole again: the document may be under the folder the new root covered.
    if (mounted) (void)::umount2(kViewRoot, MNT_DETACH);
    (void)::chdir("/");
    return std::unexpected(view_failure("the private view could not be made the root"));
  }
  if (::umount2(".", MNT_DETACH) != 0 || ::chdir("/") != 0) {
    return std::unexpected(view_failure("the old root could not be let go (the private view is in force)"));
  }
  return {};
}

}  // namespace ferrowhistle::platform

#include "services/exports/export_file.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "core/log.h"
#include "services/exports/export_destination.h"
#include "services/exports/named_temporaries.h"
#include "util/file_sentences.h"
#include "util/text_case.h"

namespace ferrowhistle::exports {
namespace {

namespace fs = std::filesystem;

constexpr log::Logger kLog{"ferrowhistle::services::exports"};

std::string system_error_text(int code) { return std::error_code(code, std::generic_category()).message(); }

constexpr std::string_view kTemporarySuffix = ".part";
constexpr std::size_t kTemporaryHexDigits = 12;
// An export takes well under this; a temporary this old was left by an export that ended early.
constexpr auto kLeftoverAge = std::chrono::minutes(1);

// ".<name>.<12 hex digits>.part", the name shortened so the whole stays within the file-name limit.
fs::path temporary_name(const fs::path& folder, const std::string& name, std::string_view hex) {
  return folder / fmt::format(".{}.{}{}", name.substr(0, 200), hex, kTemporarySuffix);
}

std::expected<std::string, int> random_hex() {
  unsigned char random[kTemporaryHexDigits / 2];
  if (RAND_bytes(random, sizeof random) != 1) return std::unexpected(EIO);
  std::string hex;
  for (unsigned char byte : random) hex += fmt::format("{:02x}", byte);
  return hex;
}

// A hidden temporary of an export to some file of this folder, by its name alone.
bool is_temporary_name(std::string_view name) {
  if (!name.starts_with('.') || !name.ends_with(kTemporarySuffix)) return false;
  name.remove_suffix(kTemporarySuffix.size());
  if (name.size() < kTemporaryHexDigits + 3 || name[name.size() - kTemporaryHexDigits - 1] != '.') return false;
  const std::string_view hex = name.substr(name.size() - kTemporaryHexDigits);
  if (hex.find_first_not_of("0123456789abcdef") != std::string_view::npos) return false;
  const std::string target(name.substr(1, name.size() - kTemporaryHexDigits - 2));
  return has_export_extension(target) || text::ascii_iends_with(target, ".fwpack") ||
         text::ascii_iends_with(target, ".qzb");
}

// Temporaries of exports that never finished: regular files of this user, not written to lately.
void remove_leftovers(const fs::path& folder) {
  std::error_code error;
  const auto stale_before = std::chrono::system_clock::now() - kLeftoverAge;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (!is_temporary_name(entry.path().filename().string())) continue;
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    if (std::chrono::system_clock::from_time_t(info.st_mtime) > stale_before) continue;
    ::unlink(entry.path().c_str());
  }
}

// A fresh named file in folder that nobody else can have opened: O_EXCL on a random name.
std::expected<std::pair<int, fs::path>, int> create_named_temporary(const fs::path& folder, const std::string& name,
                                                                    mode_t mode) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const auto hex = random_hex();
    if (!hex) return std::unexpected(hex.error());
    const fs::path temporary = temporary_name(folder, name, *hex);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return std::pair{fd, temporary};
    if (errno != EEXIST) return std::unexpected(errno);
  }
  return std::unexpected(EEXIST);
}

// Gives the finished unnamed file a fresh hidden name in folder, for the rename into place.
std::expected<fs::path, int> link_unnamed(int fd, const fs::path& folder, const std::string& name) {
  const std::string self = fmt::format("/proc/self/fd/{}", fd);
  for (int attempt = 0; attempt < 16; ++attempt) {
    const auto hex = random_hex();
    if (!hex) return std::unexpected(hex.error());
    const fs::path temporary = temporary_name(folder, name, *hex);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) return temporary;
    if (errno != EEXIST) return std::unexpected(errno);
  }
  return std::unexpected(EEXIST);
}

int write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int write_and_sync(int fd, const ContentWriter& content) {
  if (const int failure = content([fd](std::string_view piece) { return write_all(fd, piece); }); failure != 0) {
    return failure;
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

// A complete temporary under its hidden name, held by this export until it is renamed away.
struct CompleteTemporary {
  fs::path path;
  HeldTemporary hold;
};

// The whole content, on disk, under a fresh hidden name in folder. It is written unnamed where the
// file system allows it (a crash then leaves nothing behind) and named only once complete.
std::expected<CompleteTemporary, int> complete_temporary(const fs::path& folder, const std::string& name,
                                                         const ContentWriter& content, mode_t mode) {
  if (const int fd = ::open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, mode); fd >= 0) {
    const int failure = write_and_sync(fd, content);
    std::optional<HeldTemporary> hold;
    auto linked = failure != 0 ? std::unexpected(failure) : link_unnamed(fd, folder, name);
    if (linked) hold.emplace(fd, *linked);
    ::close(fd);
    if (linked) return CompleteTemporary{std::move(*linked), std::move(*hold)};
    // Without /proc the file cannot get its name: write a named temporary instead.
    if (failure != 0) return std::unexpected(failure);
  }
  auto created = create_named_temporary(folder, name, mode);
  if (!created) return std::unexpected(created.error());
  const auto& [fd, temporary] = *created;
  HeldTemporary hold(fd, temporary);
  int failure = write_and_sync(fd, content);
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    return std::unexpected(failure);
  }
  return CompleteTemporary{temporary, std::move(hold)};
}

}  // namespace

bool is_named_temporary(const fs::path& path) {
  return path.is_absolute() && is_temporary_name(path.filename().string());
}

bool has_export_extension(const fs::path& file) {
  const fs::path name = file.filename();
  const std::string text = name.string();
  if (text.empty() || text == "." || text == "..") return false;
  const auto dot = text.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view extension = std::string_view(text).substr(dot + 1);
  for (std::string_view allowed : {"json", "csv", "txt", "md", "srt", "vtt"}) {
    if (text::ascii_iequals(extension, allowed)) return true;
  }
  return false;
}

std::expected<void, std::string> write_export_file(const fs::path& file, std::string_view content,
                                                   std::span<const fs::path> allowed_folders) {
  if (!has_export_extension(file)) return std::unexpected(std::string(kExportExtensionMessage));
  fs::path folder;
  if (auto refused = exports::resolve_export_folder(file, allowed_folders, folder)) return std::unexpected(*refused);

  if (auto written = replace_file_in_folder(folder, file.filename().string(), content); !written) {
    return std::unexpected(save_failure(file, written.error()));
  }
  return {};
}

std::string save_failure(const fs::path& file, int error) {
  kLog.warn("Could not save {}: {}", file.string(), system_error_text(error));
  return std::string(file_sentences::saving(error));
}

std::expected<void, int> replace_file_in_folder(const fs::path& folder, const std::string& name,
                                                std::string_view content, FileAccess access) {
  return replace_file_in_folder(
      folder, name, [content](const PutPiece& put) { return put(content); }, access);
}

std::expected<void, int> replace_file_in_folder(const fs::path& folder, const std::string& name,
                                                const ContentWriter& content, FileAccess access) {
  remove_leftovers(folder);
  const auto temporary = complete_temporary(folder, name, content, access == FileAccess::OwnerOnly ? 0600 : 0666);
  if (!temporary) return std::unexpected(temporary.error());
  // rename replaces a link that appeared since the check instead of writing through it.
  if (::rename(temporary->path.c_str(), (folder / name).c_str()) != 0) {
    const int failure = errno;
    ::unlink(temporary->path.c_str());
    return std::unexpected(failure);
  }
  return {};
}

}  // namespace ferrowhistle::exports

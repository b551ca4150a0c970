#include "services/exports/export_file.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "services/exports/export_destination.h"
#include "util/text_case.h"

namespace ferrowhistle::exports {
namespace {

namespace fs = std::filesystem;

std::string system_error_text(int code) { return std::error_code(code, std::generic_category()).message(); }

std::string save_error(int code) { return "Could not save the file: " + system_error_text(code); }

// A fresh file in folder that nobody else can have opened: O_EXCL on a random name.
std::expected<std::pair<int, fs::path>, int> create_temporary(const fs::path& folder, const std::string& name) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    unsigned char random[6];
    if (RAND_bytes(random, sizeof random) != 1) return std::unexpected(EIO);
    std::string suffix;
    for (unsigned char byte : random) suffix += fmt::format("{:02x}", byte);
    // Shortened so the temporary name stays within the file-name limit.
    const fs::path temporary = folder / fmt::format(".{}.{}.part", name.substr(0, 200), suffix);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return std::pair{fd, temporary};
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

}  // namespace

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

  const std::string name = file.filename().string();
  auto created = create_temporary(folder, name);
  if (!created) return std::unexpected(save_error(created.error()));
  const auto [fd, temporary] = *created;

  int failure = write_all(fd, content);
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  // rename replaces a link that appeared since the check instead of writing through it.
  if (failure == 0 && ::rename(temporary.c_str(), (folder / name).c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    return std::unexpected(save_error(failure));
  }
  return {};
}

}  // namespace ferrowhistle::exports

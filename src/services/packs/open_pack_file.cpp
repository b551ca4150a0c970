#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "services/packs/pack_analysis.h"
#include "util/text_case.h"

namespace ferrowhistle::packs {
namespace {

constexpr std::string_view kChoosePackFile = "Choose a Ferrowhistle pack file (.fwpack).";
constexpr std::string_view kCouldNotOpen = "Could not open the pack file.";
constexpr std::string_view kTooLarge = "This pack is too large. Packs can be up to 2 MB.";

bool has_pack_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  return text::ascii_iequals(extension, "json") || text::ascii_iequals(extension, "fwpack");
}

std::expected<std::string, std::string> refuse(std::string_view message) {
  return std::unexpected(std::string(message));
}

// Reads at most the cap plus one byte, so a file that grew after the size check is still refused.
std::expected<std::string, std::string> read_capped(int fd) {
  std::string bytes;
  bytes.resize(kMaxPackBytes + 1);
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return refuse("Could not read the pack file.");
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > kMaxPackBytes) return refuse(kTooLarge);
  bytes.resize(filled);
  return bytes;
}

std::expected<std::string, std::string> read_pack_bytes(const std::filesystem::path& path) {
  if (!has_pack_extension(path)) return refuse(kChoosePackFile);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return refuse(kCouldNotOpen);
  if (!S_ISREG(info.st_mode)) return refuse(kChoosePackFile);
  if (static_cast<std::uint64_t>(info.st_size) > kMaxPackBytes) return refuse(kTooLarge);
  // Non-blocking, so a path swapped for a pipe since the check cannot hang the command.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse(kCouldNotOpen);
  struct stat opened {};
  std::expected<std::string, std::string> bytes =
      ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ? refuse(kChoosePackFile) : read_capped(fd);
  ::close(fd);
  return bytes;
}

}  // namespace

std::expected<OpenedPack, std::string> open_pack_file(const std::filesystem::path& path) {
  auto bytes = read_pack_bytes(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto pack = parse_pack(*bytes);
  if (!pack) return std::unexpected(std::move(pack.error()));
  return OpenedPack{std::move(*bytes), std::move(*pack)};
}

}  // namespace ferrowhistle::packs

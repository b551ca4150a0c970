/*
 * Feeds a file through OpenSSL's SHA-256 piece by piece and returns the digest as hexadecimal
 * text. The path version opens the file, hands the descriptor to the other function and adds the
 * path to its error. The descriptor version neither rewinds nor closes what it is given, so its
 * caller decides where hashing starts and keeps ownership.
 */
#include "services/models/sha256_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fmt/format.h>

namespace ferrowhistle::models {
namespace {

constexpr std::size_t kReadBytes = 1'048'576;

struct FileCloser {
  int fd;
  ~FileCloser() { ::close(fd); }
};

}  // namespace

std::expected<std::string, std::string> sha256_descriptor(int fd, const HashProgress& on_read) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    return std::unexpected(std::string("cannot start SHA-256"));
  }
  std::vector<unsigned char> buffer(kReadBytes);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      // A signal interrupted the read before it delivered data, so it is simply repeated.
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    if (got == 0) break;
    EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got));
    total += static_cast<std::uint64_t>(got);
    // The count is cumulative: with full reads, a file of 2,621,440 bytes reports 1,048,576, then
    // 2,097,152, then 2,621,440.
    if (on_read) on_read(total);
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest.data(), &length);

  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0xaf becomes "af", and 0x05 becomes "05" with its leading zero.
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0f]);
  }
  return hex;
}

std::expected<std::string, std::string> sha256_file(const std::filesystem::path& path, const HashProgress& on_read) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(fmt::format("open {}: {}", path.string(), std::strerror(errno)));
  // Closes the descriptor on both returns below.
  const FileCloser closer{fd};
  auto digest = sha256_descriptor(fd, on_read);
  if (!digest) return std::unexpected(fmt::format("read {}: {}", path.string(), digest.error()));
  return digest;
}

}  // namespace ferrowhistle::models

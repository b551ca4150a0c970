/*
 * Keeps each secret in a file named after its account. Every call checks the account name before
 * it touches the disk; store writes a temporary file and renames it over the old one, so find
 * meets either the old value or the new one, whole.
 */
#include "platform/linux/file_secret_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "util/descriptor_write.h"
#include "util/trim.h"

namespace ferrowhistle::platform {
namespace {

// Account names are ours and plain; anything else would reach outside the folder.
bool plain_account(std::string_view account) {
  // Refusing a leading dot shuts out "." and "..", and keeps accounts apart from temporary files
  // such as ".token.tmp" for "token".
  if (account.empty() || account.front() == '.') return false;
  for (const char c : account) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

SecretRead FileSecretStore::find(std::string_view account) {
  if (!plain_account(account)) return {SecretLookup::Error, {}};
  const auto file = folder_ / std::string(account);
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    // Only a check that worked may say NotFound; a folder that cannot be searched gives Error.
    return ec ? SecretRead{SecretLookup::Error, {}} : SecretRead{SecretLookup::NotFound, {}};
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return {SecretLookup::Error, {}};
  std::string value((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {SecretLookup::Error, {}};
  return {SecretLookup::Found, std::string(text::trim_white_space(value))};
}

bool FileSecretStore::store(std::string_view account, std::string_view value) {
  if (!plain_account(account)) return false;
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) return false;
  if (::chmod(folder_.c_str(), 0700) != 0) return false;
  const auto file = folder_ / std::string(account);
  const auto temporary = folder_ / ("." + std::string(account) + ".tmp");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // The mode passed to open applies only to a new file, so fchmod also narrows a left-over one
  // before the secret goes in. The fsync must precede the rename, or a crash could leave the
  // account's name on an incomplete file.
  const bool written = ::fchmod(fd, 0600) == 0 && descriptor::write_all(fd, value) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  // Syncing the folder makes the rename itself last through a power loss. The new value is already
  // in place, so a failure here does not change the result.
  if (const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

void FileSecretStore::remove(std::string_view account) {
  if (!plain_account(account)) return;
  std::error_code ec;
  std::filesystem::remove(folder_ / std::string(account), ec);
}

}  // namespace ferrowhistle::platform

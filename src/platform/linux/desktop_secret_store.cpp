/*
 * Reads and writes keys through the secret service when it can be reached, and through files
 * otherwise. find and store take the mutex and then call service(), which returns the open
 * connection, tries a new one or gives null. A marker file remembers across runs that the service
 * has held a key; once it exists, a service that cannot answer makes find report an error and
 * store return false instead of turning to the files.
 */
#include "platform/linux/desktop_secret_store.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/log.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::secrets"};

}  // namespace

DesktopSecretStore::DesktopSecretStore(std::filesystem::path folder) : folder_(folder), files_(std::move(folder)) {}

DesktopSecretStore::~DesktopSecretStore() = default;

// Reads and changes service_ and next_try_ without locking, so the caller must hold mutex_. A
// connection that failed is dropped and the wait starts at once: after a failure at 0 s, calls
// before 60 s return null without spending up to 3 s on another open.
LibsecretStore* DesktopSecretStore::service() {
  if (service_ && service_->failed()) {
    service_.reset();
    next_try_ = std::chrono::steady_clock::now() + kRetryAfter;
  }
  if (service_) return service_.get();
  if (next_try_ && std::chrono::steady_clock::now() < *next_try_) return nullptr;
  service_ = LibsecretStore::open(kOpenLimit);
  if (!service_) {
    next_try_ = std::chrono::steady_clock::now() + kRetryAfter;
    return nullptr;
  }
  next_try_.reset();
  return service_.get();
}

bool DesktopSecretStore::service_kept_keys() const {
  std::error_code error;
  // With the error code overload nothing is thrown, and a marker that cannot be examined counts as
  // absent.
  return std::filesystem::exists(folder_ / std::string(kServiceKeepsMarker), error);
}

void DesktopSecretStore::note_service_keeps_keys() {
  if (service_kept_keys()) return;
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  const auto marker = folder_ / std::string(kServiceKeepsMarker);
  const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    kLog.warn("Could not note that the secret service keeps the backup keys");
    return;
  }
  ::close(fd);
}

SecretRead DesktopSecretStore::move_into_service(LibsecretStore& service, std::string_view account) {
  const SecretRead filed = files_.find(account);
  if (filed.outcome != SecretLookup::Found) return filed;
  // The file goes only after the service has given back the same value; otherwise it stays, and a
  // later find tries the move again.
  if (service.store(account, filed.value) && service.find(account).value == filed.value) {
    files_.remove(account);
    kLog.info("Moved the {} kept in a file into the secret service", account);
  }
  return filed;
}

SecretRead DesktopSecretStore::find(std::string_view account) {
  const std::lock_guard lock(mutex_);
  if (LibsecretStore* desktop = service()) {
    SecretRead read = desktop->find(account);
    if (read.outcome == SecretLookup::Found) {
      note_service_keeps_keys();
      return read;
    }
    if (read.outcome == SecretLookup::NotFound) {
      SecretRead filed = move_into_service(*desktop, account);
      // An error reading the file is passed on too, so that a key that may exist is not reported
      // as missing.
      if (filed.outcome != SecretLookup::NotFound) return filed;
      return read;
    }
  }
  if (service_kept_keys()) {
    kLog.warn("The secret service that keeps the backup keys does not answer");
    return {SecretLookup::Error, {}};
  }
  return files_.find(account);
}

bool DesktopSecretStore::store(std::string_view account, std::string_view value) {
  const std::lock_guard lock(mutex_);
  if (LibsecretStore* desktop = service()) {
    if (desktop->store(account, value)) {
      note_service_keeps_keys();
      // An older value in a file must not come back.
      files_.remove(account);
      return true;
    }
  }
  // Writing a file here would leave a second key beside the one the service holds.
  if (service_kept_keys()) return false;
  return files_.store(account, value);
}

std::unique_ptr<SecretStore> make_secret_store(const std::filesystem::path& fallback_folder) {
  return std::make_unique<DesktopSecretStore>(fallback_folder);
}

}  // namespace ferrowhistle::platform

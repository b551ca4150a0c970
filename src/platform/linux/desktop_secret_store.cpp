#include "platform/linux/desktop_secret_store.h"

namespace ferrowhistle::platform {

DesktopSecretStore::DesktopSecretStore(std::filesystem::path folder) : files_(std::move(folder)) {}

DesktopSecretStore::~DesktopSecretStore() = default;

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

SecretRead DesktopSecretStore::find(std::string_view account) {
  const std::lock_guard lock(mutex_);
  if (LibsecretStore* desktop = service()) {
    SecretRead read = desktop->find(account);
    if (read.outcome != SecretLookup::Error) return read;
  }
  return files_.find(account);
}

bool DesktopSecretStore::store(std::string_view account, std::string_view value) {
  const std::lock_guard lock(mutex_);
  if (LibsecretStore* desktop = service(); desktop && desktop->store(account, value)) return true;
  return files_.store(account, value);
}

std::unique_ptr<SecretStore> make_secret_store(const std::filesystem::path& fallback_folder) {
  return std::make_unique<DesktopSecretStore>(fallback_folder);
}

}  // namespace ferrowhistle::platform

#pragma once
// Where the backup keys are kept on this desktop: the secret service when one answers, else
// owner-only files. The service is asked only when a key is needed, never at the start, and one
// that does not answer holds no one long.
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/linux/file_secret_store.h"
#include "platform/linux/libsecret_store.h"

namespace ferrowhistle::platform {

class DesktopSecretStore final : public SecretStore {
 public:
  // How long the service is given to answer, and how long one that did not is left alone.
  static constexpr std::chrono::milliseconds kOpenLimit{3000};
  static constexpr std::chrono::seconds kRetryAfter{60};

  // `folder` holds the files.
  explicit DesktopSecretStore(std::filesystem::path folder);
  ~DesktopSecretStore() override;

  SecretRead find(std::string_view account) override;
  bool store(std::string_view account, std::string_view value) override;

 private:
  // The service when it answers now, asked at most once per kRetryAfter after it did not.
  LibsecretStore* service();

  std::mutex mutex_;  // the calls are made one at a time
  FileSecretStore files_;
  std::unique_ptr<LibsecretStore> service_;
  std::optional<std::chrono::steady_clock::time_point> next_try_;
};

// The store for this desktop's backup keys; `fallback_folder` holds the owner-only files.
std::unique_ptr<SecretStore> make_secret_store(const std::filesystem::path& fallback_folder);

}  // namespace ferrowhistle::platform

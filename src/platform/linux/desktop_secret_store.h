#pragma once
// Where the backup keys are kept on this desktop: the secret service when one answers, else
// owner-only files. The two never part ways: a key kept in a file while no service answered moves
// into the service once one does, and once the service has kept the keys, a start without it reads
// them as unreadable rather than making new ones beside them, which would leave the backups made
// meanwhile unopenable when the service came back.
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
  // The marker in `folder` that says the secret service keeps this user's keys.
  static constexpr std::string_view kServiceKeepsMarker = ".kept-by-the-secret-service";
  // How long the service is given to answer, and how long one that did not is left alone.
  static constexpr std::chrono::milliseconds kOpenLimit{3000};
  static constexpr std::chrono::seconds kRetryAfter{60};

  // `folder` holds the files, and the marker.
  explicit DesktopSecretStore(std::filesystem::path folder);
  ~DesktopSecretStore() override;

  SecretRead find(std::string_view account) override;
  bool store(std::string_view account, std::string_view value) override;

 private:
  // The service when it answers now, asked at most once per kRetryAfter after it did not.
  LibsecretStore* service();
  bool service_kept_keys() const;
  void note_service_keeps_keys();
  // A value kept in a file while no service answered, moved into the service; what the file held.
  SecretRead move_into_service(LibsecretStore& service, std::string_view account);

  std::mutex mutex_;  // the calls are made one at a time
  std::filesystem::path folder_;
  FileSecretStore files_;
  std::unique_ptr<LibsecretStore> service_;
  std::optional<std::chrono::steady_clock::time_point> next_try_;
};

// The store for this desktop's backup keys; `fallback_folder` holds the owner-only files.
std::unique_ptr<SecretStore> make_secret_store(const std::filesystem::path& fallback_folder);

}  // namespace ferrowhistle::platform

#pragma once
// Secrets as owner-only files (folder 0700, files 0600), for desktops without a secret service.
// One file per account, replaced whole through a synced temporary file.
#include <filesystem>

#include "platform/secret_store.h"

namespace ferrowhistle::platform {

class FileSecretStore : public SecretStore {
 public:
  explicit FileSecretStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
  SecretRead find(std::string_view account) override;
  bool store(std::string_view account, std::string_view value) override;
  // Removes the account's file, once its value is kept elsewhere.
  void remove(std::string_view account);

 private:
  std::filesystem::path folder_;
};

}  // namespace ferrowhistle::platform

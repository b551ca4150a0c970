#pragma once
// The desktop's secret service through libsecret: generic items with the attributes "service"
// and "account". make_secret_store picks it when a secret service answers on the session bus,
// else the owner-only file store in fallback_folder.
#include <filesystem>
#include <memory>

#include "platform/secret_store.h"

namespace ferrowhistle::platform {

class LibsecretStore : public SecretStore {
 public:
  SecretRead find(std::string_view account) override;
  bool store(std::string_view account, std::string_view value) override;
};

// True when a secret service can be reached now (opens a session with it).
bool secret_service_available();
std::unique_ptr<SecretStore> make_secret_store(const std::filesystem::path& fallback_folder);

}  // namespace ferrowhistle::platform

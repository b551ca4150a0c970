#pragma once
// Where the backup keys live: the desktop's secret service, an owner-only file store where none
// runs, or memory in tests. Values go through the library or the file system, never through a
// command line.
#include <string>
#include <string_view>

namespace ferrowhistle::platform {

enum class SecretLookup { Found, NotFound, Error };

struct SecretRead {
  SecretLookup outcome = SecretLookup::NotFound;
  std::string value;  // when found
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual SecretRead find(std::string_view account) = 0;
  // Creates or replaces the account's value; true when it was kept.
  virtual bool store(std::string_view account, std::string_view value) = 0;
};

// The service name every edition shares, so all editions of one user share their keys.
inline constexpr std::string_view kSecretService = "com.ferrowhistle.encryption";

}  // namespace ferrowhistle::platform

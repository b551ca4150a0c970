#pragma once
// The desktop's secret service through libsecret: generic items with the attributes "service"
// and "account". A service that never answers holds no one for long: opening it and each call
// have deadlines, and one that did not answer is given up.
#include <chrono>
#include <memory>

#include "platform/secret_store.h"

typedef struct _SecretService SecretService;

namespace ferrowhistle::platform {

class LibsecretStore final : public SecretStore {
 public:
  // Opens a session with the secret service within `limit`; nothing when none answers by then.
  static std::unique_ptr<LibsecretStore> open(std::chrono::milliseconds limit);
  ~LibsecretStore() override;
  LibsecretStore(const LibsecretStore&) = delete;
  LibsecretStore& operator=(const LibsecretStore&) = delete;

  SecretRead find(std::string_view account) override;
  bool store(std::string_view account, std::string_view value) override;
  // Whether a call has found the service gone or silent since it was opened.
  bool failed() const { return failed_; }

 private:
  explicit LibsecretStore(SecretService* service) : service_(service) {}

  SecretService* service_;
  bool failed_ = false;
};

}  // namespace ferrowhistle::platform

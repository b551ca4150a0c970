#include "platform/linux/libsecret_store.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <string>

#include "core/log.h"
#include "platform/linux/file_secret_store.h"
#include "util/trim.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::secrets"};

const SecretSchema* schema() {
  static const SecretSchema kSchema = {"com.ferrowhistle.encryption",
                                       SECRET_SCHEMA_DONT_MATCH_NAME,
                                       {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return &kSchema;
}

}  // namespace

SecretRead LibsecretStore::find(std::string_view account) {
  const std::string service(kSecretService);
  const std::string name(account);
  GError* error = nullptr;
  gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "service", service.c_str(), "account",
                                             name.c_str(), nullptr);
  if (error != nullptr) {
    kLog.warn("Secret service read failed: {}", error->message);
    g_error_free(error);
    return {SecretLookup::Error, {}};
  }
  if (value == nullptr) return {SecretLookup::NotFound, {}};
  SecretRead read{SecretLookup::Found, std::string(text::trim_white_space(value))};
  secret_password_free(value);
  return read;
}

bool LibsecretStore::store(std::string_view account, std::string_view value) {
  const std::string service(kSecretService);
  const std::string name(account);
  const std::string secret(value);
  const std::string label = service + " " + name;
  GError* error = nullptr;
  const gboolean stored =
      secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error,
                                 "service", service.c_str(), "account", name.c_str(), nullptr);
  if (error != nullptr) {
    kLog.warn("Secret service write failed: {}", error->message);
    g_error_free(error);
    return false;
  }
  return stored != FALSE;
}

bool secret_service_available() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || *bus == '\0') return false;
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (error != nullptr) {
    g_error_free(error);
    if (service != nullptr) g_object_unref(service);
    return false;
  }
  if (service == nullptr) return false;
  g_object_unref(service);
  return true;
}

std::unique_ptr<SecretStore> make_secret_store(const std::filesystem::path& fallback_folder) {
  if (secret_service_available()) return std::make_unique<LibsecretStore>();
  kLog.info("No secret service on this desktop; keeping backup keys in owner-only files");
  return std::make_unique<FileSecretStore>(fallback_folder);
}

}  // namespace ferrowhistle::platform

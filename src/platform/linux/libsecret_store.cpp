/*
 * Keeps secrets in the desktop's keyring through libsecret's blocking calls. open connects and
 * makes the session within the caller's limit, then hands the service to a store that owns it
 * until its destructor. find and store build the same pair of attributes from the account, so what
 * one writes the other finds, and each runs under its own unlock deadline. An error in either sets
 * failed_, which nothing here clears again.
 */
#include "platform/linux/libsecret_store.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <string>

#include "core/log.h"
#include "platform/linux/deadline_cancel.h"
#include "util/trim.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::secrets"};

// The service's own calls (a search, a secret read) answer at once or not at all.
constexpr std::chrono::milliseconds kServiceCallLimit{5000};
// A read or write as a whole, which may wait for the user to unlock the keyring in the desktop's
// dialog.
constexpr std::chrono::minutes kUnlockLimit{2};

// Items match by their attributes alone, not by the schema's name. The entry with the null name
// ends the attribute list, and the static object keeps the returned pointer valid for every call.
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

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

Attributes attributes_of(const std::string& account) {
  const std::string service(kSecretService);
  // The closing nullptr ends the variable arguments. The table holds copies, so `service` may go
  // when this returns.
  return Attributes(secret_attributes_build(schema(), "service", service.c_str(), "account", account.c_str(), nullptr));
}

struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};

}  // namespace

std::unique_ptr<LibsecretStore> LibsecretStore::open(std::chrono::milliseconds limit) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // An unset and an empty address count the same: no connection is tried.
  if (bus == nullptr || *bus == '\0') return nullptr;
  const DeadlineCancel deadline(limit);
  GError* raw = nullptr;
  // A service of its own rather than libsecret's shared one: its calls get this store's deadline.
  SecretService* service =
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, deadline.get(), &raw);
  const glib::Error error(raw);
  if (service == nullptr || error) {
    if (service != nullptr) g_object_unref(service);
    kLog.info("No secret service answered{}: {}", deadline.ran_out() ? " in time" : "", glib::message(error));
    return nullptr;
  }
  // Applies to the proxy's calls that name no timeout of their own. Opening is over by now and was
  // held by `limit` instead.
  g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(service), static_cast<gint>(kServiceCallLimit.count()));
  // The store takes over the one reference held here; its destructor gives it back.
  return std::unique_ptr<LibsecretStore>(new LibsecretStore(service));
}

LibsecretStore::~LibsecretStore() { g_object_unref(service_); }

SecretRead LibsecretStore::find(std::string_view account) {
  const Attributes attributes = attributes_of(std::string(account));
  const DeadlineCancel deadline(kUnlockLimit);
  GError* raw = nullptr;
  const std::unique_ptr<SecretValue, ValueUnref> value(
      secret_service_lookup_sync(service_, schema(), attributes.get(), deadline.get(), &raw));
  const glib::Error error(raw);
  // Tested before the null value: only a null without an error means that no item matches, and
  // that leaves failed_ alone.
  if (error) {
    kLog.warn("Secret service read failed: {}", glib::message(error));
    failed_ = true;
    return {SecretLookup::Error, {}};
  }
  if (!value) return {SecretLookup::NotFound, {}};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  // The length comes with the bytes, so no terminating zero is needed. The text is copied before
  // `value` releases the secret. Trimming is done on reading only; store writes the value as
  // given.
  return {SecretLookup::Found, std::string(text::trim_white_space(std::string_view(bytes, length)))};
}

bool LibsecretStore::store(std::string_view account, std::string_view value) {
  const Attributes attributes = attributes_of(std::string(account));
  // The label is what keyring programs show; lookups go by the attributes. Storing again for the
  // same account replaces the item.
  const std::string label = std::string(kSecretService) + " " + std::string(account);
  const std::unique_ptr<SecretValue, ValueUnref> secret(
      secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
  const DeadlineCancel deadline(kUnlockLimit);
  GError* raw = nullptr;
  const gboolean stored = secret_service_store_sync(service_, schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                    label.c_str(), secret.get(), deadline.get(), &raw);
  const glib::Error error(raw);
  if (error) {
    kLog.warn("Secret service write failed: {}", glib::message(error));
    failed_ = true;
    return false;
  }
  // A refusal without an error returns false too, but does not mark the service as failed.
  return stored != FALSE;
}

}  // namespace ferrowhistle::platform

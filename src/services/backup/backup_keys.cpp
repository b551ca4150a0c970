/*
 * Finds, creates and stores the keys that backups are sealed with. The device key comes from the
 * secret store under a thread lock and a file lock, and falls back to a key computed from the host
 * and user names when the store fails. The password keyring is kept there as hex of its JSON text;
 * reading decodes, parses and checks it, and saving reads it back through the same path. Failure
 * to read the store is kept apart from damaged contents, because only damaged contents may be
 * replaced.
 */
#include "services/backup/backup_keys.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "core/log.h"
#include "services/backup/backup_crypto.h"
#include "services/database/json_fields.h"
#include "util/json_text.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace ferrowhistle::backup {
namespace {

namespace fields = database::json_fields;
using platform::SecretLookup;

constexpr log::Logger kLog{"ferrowhistle::services::backup_keys"};
// Never change: the machine key is recomputed on every use.
constexpr std::string_view kMachineKeySalt = "ferrowhistle-machine-key-salt-v1-mk0";
// Stops the build if an edit changes the length of the salt. An edit of equal length would pass
// and still give a different machine key.
static_assert(kMachineKeySalt.size() == 36);

// The exclusive file lock, released by closing the file.
class KeyFileLock {
 public:
  // The constructor never fails: fd_ stays at -1 when there is no path, or the open or the lock
  // fails, and the caller goes on without the file lock. O_CLOEXEC keeps a program started
  // meanwhile from inheriting the descriptor and holding the lock longer.
  explicit KeyFileLock(const std::optional<std::filesystem::path>& file) {
    if (file) {
      fd_ = ::open(file->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        int locked;
        // flock waits until the other holder lets go. A signal can interrupt that wait, which is
        // no failure, so it is tried again.
        do {
          locked = ::flock(fd_, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
          ::close(fd_);
          fd_ = -1;
        }
      }
    }
    if (fd_ < 0) kLog.warn("Backup key lock unavailable; continuing without it");
  }
  ~KeyFileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  KeyFileLock(const KeyFileLock&) = delete;
  KeyFileLock& operator=(const KeyFileLock&) = delete;

 private:
  int fd_ = -1;
};

std::optional<std::string> user_name() {
  // A USER value that is not valid UTF-8 is passed over in favour of USERNAME. With neither
  // usable, the machine key is derived without a user name.
  for (const char* name : {"USER", "USERNAME"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && utf8::is_valid(value)) return std::string(value);
  }
  return std::nullopt;
}

fields::FieldResult<PasswordKey> read_password_key(const nlohmann::json& value, const json_text::ParsedDocument& doc,
                                                   const std::string& pointer) {
  PasswordKey key;
  // The array form is read by position, salt first and then key; at least two elements are needed
  // and later ones are not looked at.
  if (value.is_array()) {
    if (value.size() < 2) {
      return std::unexpected(
          fmt::format("invalid length {}, expected struct PasswordKey with 2 elements", value.size()));
    }
    if (auto salt = fields::as_string(value[0]); salt) {
      key.salt = *salt;
    } else {
      return std::unexpected(salt.error());
    }
    if (auto text = fields::as_string(value[1]); text) {
      key.key = *text;
    } else {
      return std::unexpected(text.error());
    }
    return key;
  }
  if (!value.is_object()) return std::unexpected(fields::invalid_type(value, "struct PasswordKey"));
  // The parsed object holds one value for each name, so repeats can only be found in the record
  // the parser kept, looked up by the pointer of this object.
  if (auto ok = fields::check_duplicates(doc.duplicates_at(pointer), {"salt", "key"}); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = fields::required_member(value, "salt", key.salt, fields::as_string); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = fields::required_member(value, "key", key.key, fields::as_string); !ok) {
    return std::unexpected(ok.error());
  }
  return key;
}

fields::FieldResult<std::vector<PasswordKey>> read_keys(const nlohmann::json& value,
                                                        const json_text::ParsedDocument& doc,
                                                        const std::string& pointer) {
  if (!value.is_array()) return std::unexpected(fields::invalid_type(value, "a sequence"));
  std::vector<PasswordKey> keys;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // The pointer names the element within the document: with "/keys" and i = 2 it is "/keys/2".
    // One bad entry fails the whole list.
    auto key = read_password_key(value[i], doc, pointer + "/" + std::to_string(i));
    if (!key) return std::unexpected(key.error());
    keys.push_back(std::move(*key));
  }
  return keys;
}

// Lengths are checked after decoding, in bytes, so 64 hex characters count as 32. Only the front
// entry is checked because the list runs newest first.
bool first_key_well_formed(const PasswordKeyring& keyring) {
  if (keyring.keys.empty()) return false;
  const auto key = from_hex(keyring.keys.front().key);
  const auto salt = from_hex(keyring.keys.front().salt);
  return key && key->size() == kKeyLength && salt && salt->size() == kSaltLength;
}

}  // namespace

bool is_valid_device_key(std::string_view value) {
  if (value.size() != 64) return false;
  for (const char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

std::string derive_machine_key() {
  std::string material;
  // The buffer starts zeroed and gethostname is given one byte less, so the text ends in a zero
  // byte even if a long name is cut.
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0) material += utf8::sanitize(host);
  // Host and user names are part of the hash, so renaming either gives a different machine key. A
  // name that cannot be had is left out, not treated as an error.
  if (const auto user = user_name()) material += *user;
  material += kMachineKeySalt;
  return sha256_hex(material);
}

std::string get_device_backup_key(BackupControl& control, platform::SecretStore& secrets,
                                  const std::optional<std::filesystem::path>& lock_file) {
  // The locks cover the whole find, store and find again sequence. Without them two callers could
  // both see no key and store different ones, leaving one of them with a key that was overwritten.
  std::lock_guard thread_lock(control.device_key);
  KeyFileLock file_lock(lock_file);
  const std::string machine_key = derive_machine_key();
  const auto stored = secrets.find(kDeviceKeyAccount);
  // An error does not mean that no key exists. Storing a new key here could overwrite a good one
  // that is only out of reach for now, and backups sealed with it could no longer be opened by the
  // device key.
  if (stored.outcome == SecretLookup::Error) {
    kLog.warn("Secret store unavailable; using the machine key for this session");
    return machine_key;
  }
  if (stored.outcome == SecretLookup::Found && is_valid_device_key(stored.value) && stored.value != machine_key) {
    return stored.value;
  }
  const std::string fresh = to_hex(random_bytes(kKeyLength));
  if (!secrets.store(kDeviceKeyAccount, fresh)) {
    kLog.warn("Failed to store backup encryption key in the secret store");
    kLog.warn("The secret store did not keep the new backup key; using the machine key");
    return machine_key;
  }
  kLog.info("Stored backup encryption key in the secret store");
  // Reads the key back and returns what the store gives, not fresh, so backups are sealed only
  // with a key that the store has shown it can return.
  const auto again = secrets.find(kDeviceKeyAccount);
  if (again.outcome != SecretLookup::Found || !is_valid_device_key(again.value)) {
    kLog.warn("The secret store did not return the new backup key; using the machine key");
    return machine_key;
  }
  kLog.info("Backup key is now random (machine derived key retired)");
  return again.value;
}

std::string keyring_json(const PasswordKeyring& keyring) {
  // The ordered type keeps members in the order they are added, so the text always has "active"
  // before "keys" and "salt" before "key".
  nlohmann::ordered_json keys = nlohmann::ordered_json::array();
  for (const auto& key : keyring.keys) keys.push_back({{"salt", key.salt}, {"key", key.key}});
  return json_text::dump({{"active", keyring.active}, {"keys", std::move(keys)}});
}

std::expected<PasswordKeyring, std::string> parse_keyring_json(std::string_view text) {
  auto doc = json_text::parse_document(text);
  if (!doc) return std::unexpected(doc.error());
  const auto& value = doc->value;
  PasswordKeyring keyring;
  // Elements left out of the array form keep their defaults: [] gives an inactive, empty keyring.
  // [true] gives an active one without keys, which parses here but is refused as damaged by
  // read_password_keyring.
  if (value.is_array()) {
    if (value.size() > 0) {
      auto active = fields::as_bool(value[0]);
      if (!active) return std::unexpected(active.error());
      keyring.active = *active;
    }
    if (value.size() > 1) {
      auto keys = read_keys(value[1], *doc, "/1");
      if (!keys) return std::unexpected(keys.error());
      keyring.keys = std::move(*keys);
    }
    return keyring;
  }
  if (!value.is_object()) return std::unexpected(fields::invalid_type(value, "struct PasswordKeyring"));
  if (auto ok = fields::check_duplicates(doc->duplicates_at(""), {"active", "keys"}); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = fields::optional_member(value, "active", keyring.active, fields::as_bool); !ok) {
    return std::unexpected(ok.error());
  }
  // A missing "keys" leaves the list empty, but a present one must be an array; null is refused.
  if (const auto keys = value.find("keys"); keys != value.end()) {
    auto read = read_keys(*keys, *doc, "/keys");
    if (!read) return std::unexpected(read.error());
    keyring.keys = std::move(*read);
  }
  return keyring;
}

std::string_view keyring_problem_text(KeyringProblem problem) {
  return problem == KeyringProblem::Unreadable ? kKeyringUnreadable : kKeyringDamaged;
}

std::expected<PasswordKeyring, KeyringProblem> read_password_keyring(platform::SecretStore& secrets) {
  const auto stored = secrets.find(kKeyringAccount);
  if (stored.outcome == SecretLookup::Error) return std::unexpected(KeyringProblem::Unreadable);
  // No entry means that no password was saved, which is a valid empty keyring and not a problem to
  // report.
  if (stored.outcome == SecretLookup::NotFound) return PasswordKeyring{};
  const auto bytes = from_hex(text::trim_white_space(stored.value));
  if (!bytes) return std::unexpected(KeyringProblem::Damaged);
  auto keyring = parse_keyring_json(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!keyring) return std::unexpected(KeyringProblem::Damaged);
  // A password in force needs a usable newest key, so an active keyring without one is damaged. An
  // inactive keyring passes whatever its keys look like.
  if (keyring->active && !first_key_well_formed(*keyring)) return std::unexpected(KeyringProblem::Damaged);
  return std::move(*keyring);
}

std::expected<PasswordKeyring, std::string> read_password_keyring_or_reset(platform::SecretStore& secrets) {
  auto keyring = read_password_keyring(secrets);
  if (keyring) return std::move(*keyring);
  // Only damage is replaced by an empty list. An unreadable store may still hold a good keyring,
  // and a caller that saved over it would lose those keys.
  if (keyring.error() == KeyringProblem::Damaged) {
    kLog.warn("Replacing a damaged backup password list");
    return PasswordKeyring{};
  }
  return std::unexpected(std::string(keyring_problem_text(keyring.error())));
}

std::expected<void, std::string> save_password_keyring(platform::SecretStore& secrets, const PasswordKeyring& keyring) {
  const std::string text = keyring_json(keyring);
  const std::string hex = to_hex(Bytes(text.begin(), text.end()));
  if (!secrets.store(kKeyringAccount, hex)) return std::unexpected(std::string(kKeyringNotSaved));
  // A store that accepts the call but keeps something else is caught here. The comparison covers
  // the active flag and every key in order; an active keyring with a malformed first key also
  // fails, since reading refuses it.
  const auto back = read_password_keyring(secrets);
  if (!back || *back != keyring) return std::unexpected(std::string(kKeyringNotSaved));
  return {};
}

}  // namespace ferrowhistle::backup

/*
 * Turns a backup file picked by the user into a restore payload in three stages: envelope,
 * decryption, strict parse. Cheap checks of file type, size and first character come before the
 * whole file is read, and salt lengths are checked before any key is derived. The salts in the
 * envelope header choose the road: a password salt leads to the keyring and the typed password,
 * otherwise the device key is tried. Low-level failures are turned into a few BackupError kinds
 * for the user, while the details of file and parse failures go to the log.
 */
#include "services/backup/backup_read.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>

#include "core/log.h"
#include "services/backup/backup_crypto.h"
#include "services/backup/payload_wipe.h"
#include "services/database/records_cursor.h"
#include "util/file_sentences.h"
#include "util/json_record.h"
#include "util/regular_file.h"
#include "util/text_limits.h"
#include "util/utf8.h"

namespace ferrowhistle::backup {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::backup"};

using json_cursor::Cursor;
using json_record::Field;

using R = RestorePayload;
// One row for each member of the payload record: its name, whether it must be present, and the
// reader that stores it. Only user_data may be missing. The readers consume the value from the
// cursor, so each must read exactly one.
constexpr std::array<Field<R>, 5> kPayloadFields{{
    {"version", true, [](Cursor& c, R& r) { r.version = static_cast<std::uint32_t>(c.read_u64("u32", UINT32_MAX)); }},
    {"created_at", true, [](Cursor& c, R& r) { r.created_at = c.read_string("a string"); }},
    {"transcriptions", true,
     [](Cursor& c, R& r) {
       r.transcriptions = json_record::read_list<database::TranscriptionRecord>(c, database::read_transcription);
     }},
    {"settings", true, [](Cursor& c, R& r) { r.settings = c.read_any(); }},
    {"user_data", false,
     [](Cursor& c, R& r) {
       // An explicit null means the same as a missing member: no user data.
       if (c.take_null()) {
         r.user_data.reset();
       } else {
         r.user_data = database::read_backup_user_data(c);
       }
     }},
}};

std::string quoted_path(const std::filesystem::path& path) { return text::quoted_prefix(path.native(), 200); }

BackupError damaged() { return {BackupErrorKind::Decryption, std::string(kDamagedFile), {}}; }
BackupError other_computer() { return {BackupErrorKind::Decryption, std::string(kOtherComputer), {}}; }
BackupError unreadable(std::string_view sentence) { return {BackupErrorKind::Unreadable, std::string(sentence), {}}; }

}  // namespace

// The parameter is a copy or a moved value, so this one operator serves both assignments and
// assigning an object to itself is harmless. After the swaps the parameter holds the old contents,
// and its destructor wipes them; a memberwise assignment could free or overwrite old text without
// that. A new member must be added here and, if it holds text, to the destructor.
RestorePayload& RestorePayload::operator=(RestorePayload other) noexcept {
  std::swap(version, other.version);
  std::swap(created_at, other.created_at);
  std::swap(transcriptions, other.transcriptions);
  std::swap(settings, other.settings);
  std::swap(user_data, other.user_data);
  return *this;
}

// Runs for every copy, moved-from ones included. The version is a plain number and needs no
// wiping.
RestorePayload::~RestorePayload() {
  wipe(created_at);
  for (auto& record : transcriptions) wipe(record);
  wipe(settings);
  if (user_data) wipe(*user_data);
}

// The steps run from cheap to costly: look up, check the type, open, compare the size, peek at the
// start, then read it all. Each one guards the next, so a pipe is turned away before it is opened
// and an oversized file before it is read.
std::expected<EnvelopeFile, BackupError> open_backup_envelope(const std::filesystem::path& path,
                                                              std::uintmax_t max_bytes) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // Tested before the error code, which can be set for a missing file too; the other way round, a
  // missing file would be reported as unreadable. Links are followed, so a link to nothing also
  // counts as missing.
  if (status.type() == std::filesystem::file_type::not_found) {
    return std::unexpected(BackupError{BackupErrorKind::NotFound, text::quoted_prefix(path.native()), {}});
  }
  // A name too long or a loop of links is no missing file: the user is told which it is.
  if (error) {
    kLog.warn("Backup file {} could not be looked up: {}", quoted_path(path), os_error_text(error.value()));
    return std::unexpected(unreadable(file_sentences::reading(error.value())));
  }
  // A pipe under the name would hold the restore forever; it, a folder, a socket or a device is
  // simply not a backup file (opening a socket fails with a system error no one should read).
  if (!std::filesystem::is_regular_file(status))
    return std::unexpected(BackupError{BackupErrorKind::NotABackup, {}, {}});
  auto file = regular_file::open_regular_file(path);
  if (!file) {
    const auto& failure = file.error();
    // The path may have come to name something else since the check above, so the same answer is
    // given again for what was really opened.
    if (failure.refusal == regular_file::OpenRefusal::NotRegular) {
      return std::unexpected(BackupError{BackupErrorKind::NotABackup, {}, {}});
    }
    kLog.warn("Backup file {} could not be opened: {}", quoted_path(path), os_error_text(failure.error));
    return std::unexpected(unreadable(file_sentences::opening(failure)));
  }
  // Sizes before reading: the file's own bounds everything read from it.
  if (file->size() > max_bytes) return std::unexpected(damaged());
  // Every backup file is one JSON object or array: look at its start before reading the rest.
  std::array<char, 4096> head{};
  // Reads at offset 0 without moving the descriptor's own position, so the envelope reader still
  // finds the file as it was opened.
  const ssize_t got = ::pread(file->descriptor(), head.data(), head.size(), 0);
  if (got < 0) {
    const int error = errno;
    kLog.warn("Backup file {} could not be read: {}", quoted_path(path), os_error_text(error));
    return std::unexpected(unreadable(file_sentences::reading(error)));
  }
  // Skips the four characters JSON counts as white space: for a file starting with a line feed, a
  // space and a brace, first is 2. An empty file or a head of nothing but white space gives npos
  // and is left for the envelope reader to judge.
  const auto first = std::string_view(head.data(), static_cast<std::size_t>(got)).find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && head[first] != '{' && head[first] != '[') return std::unexpected(damaged());
  auto envelope = EnvelopeFile::read(std::move(*file));
  // The reader's message would quote the file; the file may be anything the user picked.
  if (!envelope) {
    kLog.warn("Backup file {} is not a backup envelope: {}", quoted_path(path), envelope.error());
    return std::unexpected(BackupError{BackupErrorKind::NotABackup, {}, {}});
  }
  return std::move(*envelope);
}

namespace {

// A keyring entry holds the key of the password and salt it was made with, so a file that its
// entry (or the same password typed again) cannot open is damaged, not locked.
// With the key found, the plaintext, or only the news that the key opens the file.
std::expected<SecretText, BackupError> open_with(const EnvelopeFile& envelope, const Bytes& key,
                                                 BackupReading reading) {
  if (reading == BackupReading::Plaintext) return envelope.open_with(key);
  // An empty text is a success here, so callers must test the expected and not the text.
  if (envelope.opens_with(key)) return SecretText();
  // Both callers drop this error and answer with a kind that fits what they know about the key.
  return std::unexpected(BackupError{BackupErrorKind::Decryption, "authentication failed", {}});
}

// Tries the saved key first, then the typed password. The caller has already checked that the
// password salt is present and has the right length. If nothing opens the file, the answer depends
// on what was tried: no usable key and no password asks for a password, a saved key that failed
// with no password means damage, and a typed password that gives another key than the saved one is
// wrong.
std::expected<SecretText, BackupError> open_with_password_salt(const EnvelopeFile& envelope, const BackupTarget& target,
                                                               const std::optional<std::string>& password,
                                                               BackupReading reading) {
  const Bytes& salt = *envelope.header().password_salt;
  // Keyring entries store their salt as hex text, so the file's salt is converted once and
  // compared as text.
  const std::string salt_hex = to_hex(salt);
  std::optional<Bytes> saved_key;
  for (const PasswordKey& entry : target.keyring.keys) {
    if (entry.salt != salt_hex) continue;
    // The first entry with this salt decides, whatever its key holds.
    if (auto key = from_hex(entry.key); key && key->size() == kKeyLength) {
      if (auto plain = open_with(envelope, *key, reading)) return plain;
      // Set only after the key has failed, so below a value means that the right salt's key was
      // tried and did not open the file.
      saved_key = std::move(*key);
    }
    break;
  }
  // An empty password is treated as none given.
  if (!password || password->empty()) {
    if (saved_key) return std::unexpected(damaged());
    return std::unexpected(BackupError{BackupErrorKind::PasswordRequired, {}, {}});
  }
  const Bytes typed_key = derive_password_key(*password, salt);
  auto plain = open_with(envelope, typed_key, reading);
  if (plain) return plain;
  // An empty saved_key never equals the typed key, so without a keyring entry the answer is a
  // wrong password. Equal keys show that the password is the one saved for this salt, which leaves
  // the file at fault.
  if (saved_key == typed_key) return std::unexpected(damaged());
  return std::unexpected(BackupError{BackupErrorKind::WrongPassword, {}, {}});
}

// Checks the lengths of the nonce and salts first, so that no key is derived from a malformed
// header. A password salt takes precedence: such a file is never tried with the device key.
std::expected<SecretText, BackupError> open_envelope(const EnvelopeFile& file, const BackupTarget& target,
                                                     const std::optional<std::string>& password,
                                                     BackupReading reading) {
  const EncryptedBackup& envelope = file.header();
  if (envelope.nonce.size() != kNonceLength) return std::unexpected(damaged());
  // A missing salt is allowed; only one of the wrong length is bad. It spoils a password file too,
  // although that road does not derive its key from it.
  const bool bad_kdf_salt = envelope.kdf_salt && envelope.kdf_salt->size() != kSaltLength;
  if (envelope.password_salt) {
    if (bad_kdf_salt || envelope.password_salt->size() != kSaltLength) return std::unexpected(damaged());
    return open_with_password_salt(file, target, password, reading);
  }
  if (bad_kdf_salt) return std::unexpected(damaged());
  // With neither a password salt nor a device key there is nothing to open the file with, so no
  // key is derived.
  if (target.device_key.empty()) return std::unexpected(other_computer());
  Bytes key;
  if (envelope.kdf_salt) {
    key = device_file_key(target.device_key, *envelope.kdf_salt);
  } else {
    // Without a salt the key is the SHA-256 digest of the device key itself: 64 hex digits, turned
    // back into 32 bytes.
    key = from_hex(sha256_hex(target.device_key)).value_or(Bytes{});
  }
  auto plain = open_with(file, key, reading);
  // A failed opening does not show whether the key or the contents are wrong, and no second key
  // exists to compare with, so one answer covers both.
  if (!plain) return std::unexpected(other_computer());
  return plain;
}

}  // namespace

std::expected<RestorePayload, std::string> parse_backup_data(std::string_view text) {
  return json_cursor::read_whole<RestorePayload>(text, [](Cursor& cursor) {
    // The 5 in the text repeats the size of kPayloadFields; a new member must change both.
    return json_record::read_record<RestorePayload>(cursor, kPayloadFields,
                                                    {"struct BackupData", "struct BackupData with 5 elements"});
  });
}

std::expected<SecretText, BackupError> read_backup_plaintext(const EnvelopeFile& envelope, const BackupTarget& target,
                                                             const std::optional<std::string>& password,
                                                             BackupReading reading) {
  return open_envelope(envelope, target, password, reading);
}

// Reads with the default size limit and always for the plaintext; a caller that only wants to
// check keys opens the envelope itself and uses the overload above.
std::expected<SecretText, BackupError> read_backup_plaintext(const BackupTarget& target,
                                                             const std::filesystem::path& path,
                                                             const std::optional<std::string>& password) {
  auto envelope = open_backup_envelope(path);
  if (!envelope) return std::unexpected(envelope.error());
  return open_envelope(*envelope, target, password, BackupReading::Plaintext);
}

// The path serves only the log line.
std::expected<RestorePayload, BackupError> parse_restore_payload(const SecretText& plain,
                                                                 const std::filesystem::path& path) {
  auto payload = parse_backup_data(plain.view());
  if (!payload) {
    kLog.warn("Backup file {} holds an unreadable payload: {}", quoted_path(path), payload.error());
    return std::unexpected(damaged());
  }
  return std::move(*payload);
}

std::expected<RestorePayload, BackupError> read_backup_file(const BackupTarget& target,
                                                            const std::filesystem::path& path,
                                                            const std::optional<std::string>& password) {
  auto plain = read_backup_plaintext(target, path, password);
  if (!plain) return std::unexpected(plain.error());
  // The payload owns its strings, so the plaintext can be dropped on return.
  auto payload = parse_restore_payload(*plain, path);
  if (payload) kLog.info("Restored backup with {} transcriptions", payload->transcriptions.size());
  return payload;
}

}  // namespace ferrowhistle::backup

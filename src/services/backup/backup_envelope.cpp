/*
 * Builds the JSON envelope of an encrypted backup, reads it back, and computes the label and
 * signature that identify a backup's key and content. When sealing, sealing_key picks the key and
 * fills the header, the payload is written as JSON, and the ciphertext with its tag goes into the
 * envelope as decimal numbers. encrypt_backup_data does this in memory, while write_sealed_backup
 * streams it through a PieceWriter and must yield the same layout. When reading,
 * parse_encrypted_backup tries a strict fast reader before the general one, and decrypt_backup
 * rebuilds the associated data from the parsed header.
 */
#include "services/backup/backup_envelope.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>
#include <limits>

#include "services/backup/envelope_file.h"
#include "services/database/records_json.h"
#include "util/json_cursor.h"
#include "util/json_record.h"
#include "util/json_text.h"
#include "util/utf8.h"

namespace ferrowhistle::backup {
namespace {

using nlohmann::ordered_json;

// Fixed for every build: the key label's hash prefix.
constexpr std::string_view kLabelPrefix = "ferrowhistle-key-label:";
// The prefix is hashed in front of the device key, so another prefix would give the same key a
// different label.
static_assert(kLabelPrefix.size() == 23);

ordered_json byte_array(const Bytes& bytes) {
  ordered_json array = ordered_json::array();
  for (const auto byte : bytes) array.push_back(byte);
  return array;
}

// This text is authenticated, so the member names, their order and the number format must stay as
// they are, or files already written would no longer open. The nonce is absent because the cipher
// receives it separately.
ordered_json header_json(const EncryptedBackup& envelope) {
  ordered_json header{{"version", envelope.version}, {"created_at", envelope.created_at}};
  if (envelope.kdf_salt) header["kdf_salt"] = byte_array(*envelope.kdf_salt);
  if (envelope.password_salt) header["password_salt"] = byte_array(*envelope.password_salt);
  return header;
}

// 64 << 10 is 65,536 bytes. It is a threshold, not a ceiling: a buffer of 65,000 bytes that gains
// a 2,000-byte record goes out as one piece of 67,000.
constexpr std::size_t kPieceBytes = 64 << 10;

// Text gathered into pieces of about kPieceBytes, each handed on once full.
class PieceWriter {
 public:
  explicit PieceWriter(std::function<void(std::string_view)> take) : take_(std::move(take)) {}
  std::string& text() { return buffer_; }
  void piece_done() {
    if (buffer_.size() >= kPieceBytes) flush();
  }
  // The view handed to take_ points into buffer_, which is cleared right after, so the receiver
  // must use or copy it during the call. An empty buffer is never handed on.
  void flush() {
    if (!buffer_.empty()) take_(buffer_);
    buffer_.clear();
  }

 private:
  std::function<void(std::string_view)> take_;
  std::string buffer_;
};

// The same text as the list written at once, one record at a time.
void write_transcriptions_json(PieceWriter& out, const std::vector<database::TranscriptionRecord>& records) {
  out.text() += '[';
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0) out.text() += ',';
    database::write_json(out.text(), records[i]);
    // Checked between records only, so a record is never split. The closing bracket stays in the
    // buffer until a later flush by the caller.
    out.piece_done();
  }
  out.text() += ']';
}

// Settings and user data are appended without piece_done, so they leave together with whatever is
// still buffered in the final flush. Without that flush the end of the payload would be lost.
void write_payload_json(PieceWriter& out, std::uint32_t version, std::string_view created_at,
                        const BackupPayload& payload) {
  out.text() += fmt::format("{{\"version\":{},\"created_at\":", version);
  json_text::append_string(out.text(), created_at);
  out.text() += ",\"transcriptions\":";
  write_transcriptions_json(out, payload.transcriptions);
  out.text() += ",\"settings\":";
  json_text::append(out.text(), payload.settings);
  out.text() += ",\"user_data\":";
  database::write_json(out.text(), payload.user_data);
  out.text() += '}';
  out.flush();
}

// Bytes as decimal numbers in a JSON list whose opening bracket is already written.
void append_list_bytes(std::string& out, const Bytes& bytes, bool& first) {
  // The caller keeps first across calls, which puts the comma between pieces too: {7, 0} followed
  // by {255} gives 7,0,255.
  for (const std::uint8_t byte : bytes) {
    if (!first) out += ',';
    first = false;
    fmt::format_to(std::back_inserter(out), "{}", byte);
  }
}

// The envelope as the program writes it, read without a JSON tree, which would cost a tree node per
// byte of a large backup's ciphertext. Any other form answers nothing and is left to the full reader.
class CanonicalEnvelopeReader {
 public:
  explicit CanonicalEnvelopeReader(std::string_view text) : text_(text) {}

  // Members must stand in exactly the order encode_encrypted_backup writes them. Helpers may leave
  // pos_ in the middle of a value when they fail, so the first failure ends the whole read.
  std::optional<EncryptedBackup> read() {
    EncryptedBackup envelope;
    const auto version = literal(R"({"version":)") ? number(std::numeric_limits<std::uint32_t>::max()) : std::nullopt;
    if (!version) return std::nullopt;
    envelope.version = static_cast<std::uint32_t>(*version);
    auto created_at = literal(R"(,"created_at":)") ? plain_string() : std::nullopt;
    // Each step runs only if the one before it succeeded, so testing ciphertext alone covers
    // created_at and nonce as well.
    auto nonce = created_at && literal(R"(,"nonce":)") ? byte_list() : std::nullopt;
    auto ciphertext = nonce && literal(R"(,"ciphertext":)") ? byte_list() : std::nullopt;
    if (!ciphertext) return std::nullopt;
    envelope.created_at = std::move(*created_at);
    envelope.nonce = std::move(*nonce);
    envelope.ciphertext = std::move(*ciphertext);
    // A missing salt is fine, because literal leaves pos_ unmoved when the text differs. A salt
    // that is named but malformed rejects the envelope.
    if (literal(R"(,"kdf_salt":)") && !(envelope.kdf_salt = byte_list())) return std::nullopt;
    if (literal(R"(,"password_salt":)") && !(envelope.password_salt = byte_list())) return std::nullopt;
    if (!literal("}")) return std::nullopt;
    if (text_.substr(pos_).find_first_not_of(" \t\n\r") != std::string_view::npos) return std::nullopt;
    return envelope;
  }

 private:
  bool literal(std::string_view expected) {
    if (!text_.substr(pos_).starts_with(expected)) return false;
    pos_ += expected.size();
    return true;
  }

  // Digits only, without a leading zero, up to max.
  std::optional<std::uint64_t> number(std::uint64_t max) {
    const std::size_t start = pos_;
    std::uint64_t value = 0;
    // Ten digits are enough for the largest 32-bit value, 4294967295, and cannot overflow the
    // 64-bit sum. An eleventh digit is left standing and rejected by the check on the next
    // character.
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && pos_ - start < 10) {
      value = value * 10 + static_cast<std::uint64_t>(text_[pos_++] - '0');
    }
    const std::size_t digits = pos_ - start;
    // With a max of 255, "0" and "255" pass while "", "007" and "256" do not.
    if (digits == 0 || (digits > 1 && text_[start] == '0') || value > max) return std::nullopt;
    // Stops 1.5 or 1e2 from being taken as a plain 1.
    if (pos_ < text_.size() && ((text_[pos_] >= '0' && text_[pos_] <= '9') || text_[pos_] == '.' ||
                                text_[pos_] == 'e' || text_[pos_] == 'E')) {
      return std::nullopt;
    }
    return value;
  }

  // A string without escapes or control characters.
  std::optional<std::string> plain_string() {
    if (!literal("\"")) return std::nullopt;
    // This may be an escaped quote, but then the content ends in a backslash and the check for
    // plain characters refuses it.
    const std::size_t end = text_.find('"', pos_);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view content = text_.substr(pos_, end - pos_);
    const bool plain = std::none_of(content.begin(), content.end(),
                                    [](char c) { return c == '\\' || static_cast<unsigned char>(c) < 0x20; });
    if (!plain || !utf8::is_valid(content)) return std::nullopt;
    pos_ = end + 1;
    return std::string(content);
  }

  std::optional<Bytes> byte_list() {
    if (!literal("[")) return std::nullopt;
    Bytes bytes;
    if (literal("]")) return bytes;
    // After a comma another number is required, so [1,] fails while [] was already accepted above.
    do {
      const auto byte = number(255);
      if (!byte) return std::nullopt;
      bytes.push_back(static_cast<std::uint8_t>(*byte));
    } while (literal(","));
    if (!literal("]")) return std::nullopt;
    return bytes;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Any other layout of the same fields (members in another order, white space, the array form),
// read strictly as it streams by: the ciphertext goes straight into its bytes, so reading costs
// the text and the bytes, never a tree of them.
Bytes read_envelope_bytes(json_cursor::Cursor& cursor) {
  return json_record::read_list<std::uint8_t>(
      cursor, [](json_cursor::Cursor& c) { return static_cast<std::uint8_t>(c.read_u64("u8", 255)); });
}

std::optional<Bytes> read_optional_envelope_bytes(json_cursor::Cursor& cursor) {
  // A null leaves the salt unset, the same state as a member that is absent.
  if (cursor.take_null()) return std::nullopt;
  return read_envelope_bytes(cursor);
}

using EnvelopeField = json_record::Field<EncryptedBackup>;
// The flag is false for the two salts only, since an envelope carries one or the other: kdf_salt
// in version 2, password_salt in version 3.
constexpr std::array<EnvelopeField, 6> kEnvelopeFields{{
    {"version", true,
     [](json_cursor::Cursor& c, EncryptedBackup& e) {
       e.version = static_cast<std::uint32_t>(c.read_u64("u32", UINT32_MAX));
     }},
    {"created_at", true, [](json_cursor::Cursor& c, EncryptedBackup& e) { e.created_at = c.read_string("a string"); }},
    {"nonce", true, [](json_cursor::Cursor& c, EncryptedBackup& e) { e.nonce = read_envelope_bytes(c); }},
    {"ciphertext", true, [](json_cursor::Cursor& c, EncryptedBackup& e) { e.ciphertext = read_envelope_bytes(c); }},
    {"kdf_salt", false,
     [](json_cursor::Cursor& c, EncryptedBackup& e) { e.kdf_salt = read_optional_envelope_bytes(c); }},
    {"password_salt", false,
     [](json_cursor::Cursor& c, EncryptedBackup& e) { e.password_salt = read_optional_envelope_bytes(c); }},
}};

bool user_data_empty(const BackupPayload& payload) {
  const auto& data = payload.user_data;
  // The is_object test matters because a JSON null also reports empty(); null settings therefore
  // count as content. An unset shortcuts_seeded and an empty one are treated alike.
  return payload.settings.is_object() && payload.settings.empty() && data.dictionary.empty() &&
         data.dictionary_deleted.empty() && data.shortcuts.empty() && data.learned_corrections.empty() &&
         data.vocab_sets.empty() && data.voice_commands.empty() &&
         (!data.shortcuts_seeded || data.shortcuts_seeded->empty()) && data.packs.empty();
}

}  // namespace

std::string backup_data_json(const BackupData& data) {
  std::string out;
  PieceWriter writer([&](std::string_view piece) { out += piece; });
  write_payload_json(writer, data.version, data.created_at, data.payload);
  return out;
}

std::expected<EncryptedBackup, BackupError> encrypt_backup_data(const BackupData& data, const BackupTarget& target) {
  auto sealing = sealing_key(target, data.created_at);
  if (!sealing) return std::unexpected(sealing.error());
  EncryptedBackup envelope = std::move(sealing->header);
  // The associated data is computed from the finished header, so version, created_at and salt must
  // not change after this call.
  auto sealed = aes_gcm_seal(sealing->key, envelope.nonce, backup_data_json(data), backup_header_aad(envelope));
  if (!sealed) return std::unexpected(BackupError{BackupErrorKind::Encryption, sealed.error(), {}});
  envelope.ciphertext = std::move(*sealed);
  return envelope;
}

// Fills everything of the envelope except the ciphertext. Only the first key of the keyring seals.
std::expected<SealingKey, BackupError> sealing_key(const BackupTarget& target, std::string created_at) {
  EncryptedBackup envelope;
  envelope.created_at = std::move(created_at);
  Bytes key;
  if (target.keyring.in_force()) {
    const auto& first = target.keyring.keys.front();
    auto password_key = from_hex(first.key);
    auto salt = from_hex(first.salt);
    // Decoded sizes are checked here: the key must be 64 hex digits for 32 bytes and the salt 32
    // digits for 16.
    if (!password_key || password_key->size() != kKeyLength || !salt || salt->size() != kSaltLength) {
      return std::unexpected(BackupError{BackupErrorKind::Encryption, std::string(kKeyringDamaged), {}});
    }
    key = std::move(*password_key);
    envelope.version = 3;
    envelope.password_salt = std::move(*salt);
  } else {
    // The machine key can be recomputed by anyone who knows the host and user names.
    if (target.device_key == derive_machine_key()) {
      return std::unexpected(BackupError{BackupErrorKind::Encryption, std::string(kMachineKeyRefused), {}});
    }
    envelope.version = 2;
    // A fresh salt gives each device-key file its own AES key, and it is stored in the header so
    // that the key can be derived again.
    envelope.kdf_salt = random_bytes(kSaltLength);
    key = device_file_key(target.device_key, *envelope.kdf_salt);
  }
  // GCM must not see the same nonce twice under one key. The password key is used as it is for
  // file after file, so the new nonce is what keeps those files apart.
  envelope.nonce = random_bytes(kNonceLength);
  return SealingKey{std::move(envelope), std::move(key)};
}

int write_sealed_backup(const SealingKey& sealing, const BackupPayload& payload, const PutText& put_text,
                        std::uintmax_t max_bytes) {
  std::uintmax_t total = 0;
  // Counts the envelope's text, not the payload. An evenly spread byte takes about 3.57 characters
  // with its comma, so 1 GiB of text holds roughly 300 million payload bytes. The piece that would
  // pass the limit is not handed on.
  const auto put = [&](std::string_view piece) {
    total += piece.size();
    if (total > max_bytes) return kBackupTooLarge;
    return put_text(piece);
  };
  const EncryptedBackup& header = sealing.header;
  std::string text = fmt::format("{{\"version\":{},\"created_at\":", header.version);
  json_text::append_string(text, header.created_at);
  text += ",\"nonce\":";
  json_text::append(text, byte_array(header.nonce));
  text += ",\"ciphertext\":[";
  GcmSealer sealer(sealing.key, header.nonce, backup_header_aad(header));
  Bytes sealed;
  bool first = true;
  int failure = 0;
  PieceWriter plain([&](std::string_view piece) {
    // PieceWriter cannot be stopped midway, so after a failure the remaining pieces are still
    // produced but dropped here, and the first error is kept.
    if (failure != 0) return;
    sealed.clear();
    if (!sealer.update(piece, sealed)) {
      failure = EIO;
      return;
    }
    // On the first call text still holds the envelope's opening, which goes out together with the
    // first numbers.
    append_list_bytes(text, sealed, first);
    failure = put(text);
    text.clear();
  });
  // The 1 is the payload's own version, equal to BackupData's default, and is separate from the
  // envelope's 2 or 3.
  write_payload_json(plain, 1, header.created_at, payload);
  if (failure != 0) return failure;
  auto tag = sealer.finish();
  if (!tag) return EIO;
  // The tag continues the same number list, because aes_gcm_open expects it as the last 16 bytes
  // of the ciphertext.
  append_list_bytes(text, *tag, first);
  text += ']';
  if (header.kdf_salt) {
    text += ",\"kdf_salt\":";
    json_text::append(text, byte_array(*header.kdf_salt));
  }
  if (header.password_salt) {
    text += ",\"password_salt\":";
    json_text::append(text, byte_array(*header.password_salt));
  }
  text += '}';
  return put(text);
}

// The member order must match both CanonicalEnvelopeReader and write_sealed_backup; a different
// order would push each read onto the slower path.
std::string encode_encrypted_backup(const EncryptedBackup& envelope) {
  ordered_json object{{"version", envelope.version},
                      {"created_at", envelope.created_at},
                      {"nonce", byte_array(envelope.nonce)},
                      {"ciphertext", byte_array(envelope.ciphertext)}};
  if (envelope.kdf_salt) object["kdf_salt"] = byte_array(*envelope.kdf_salt);
  if (envelope.password_salt) object["password_salt"] = byte_array(*envelope.password_salt);
  return json_text::dump(object);
}

std::expected<EncryptedBackup, std::string> parse_encrypted_backup(std::string_view text) {
  // Failure here says nothing about the text being invalid; the general reader decides that and
  // supplies the error.
  if (auto canonical = CanonicalEnvelopeReader(text).read()) return std::move(*canonical);
  return json_cursor::read_whole<EncryptedBackup>(text, [](json_cursor::Cursor& cursor) {
    return json_record::read_record<EncryptedBackup>(
        cursor, kEnvelopeFields, {"struct EncryptedBackup", "struct EncryptedBackup with 6 elements"});
  });
}

std::string backup_header_aad(const EncryptedBackup& envelope) { return json_text::dump(header_json(envelope)); }

// Runs the default 600,000 rounds on each call, so callers pay that cost per file.
Bytes device_file_key(std::string_view device_key, const Bytes& kdf_salt) {
  return derive_password_key(device_key, kdf_salt);
}

std::expected<SecretText, BackupError> decrypt_backup(const EncryptedBackup& envelope, const Bytes& key) {
  auto plain = aes_gcm_open(key, envelope.nonce, envelope.ciphertext, backup_header_aad(envelope));
  if (!plain) return std::unexpected(BackupError{BackupErrorKind::Decryption, plain.error(), {}});
  return std::move(*plain);
}

bool target_opens(const EncryptedBackup& envelope, const BackupTarget& target) {
  return target_opens(EnvelopeFile::holding(envelope), target);
}

std::string backup_key_label(const BackupTarget& target) {
  // Uses the salt of the same first key that sealing_key picks, so replacing that key changes the
  // label.
  if (target.keyring.in_force()) return "password:" + target.keyring.keys.front().salt;
  const std::string digest = sha256_hex(std::string(kLabelPrefix) + target.device_key);
  return "device:" + digest.substr(0, 16);
}

// The payload's version and time are left out, so equal content under the same label gives the
// same signature at any time. Piece boundaries do not affect the hash.
std::string backup_signature(const BackupPayload& payload, std::string_view key_label) {
  Sha256Stream hash;
  hash.update(key_label);
  // The explicit length is needed: built from the literal alone, the view would stop at the zero
  // byte and be empty.
  hash.update(std::string_view("\0", 1));
  PieceWriter out([&](std::string_view piece) { hash.update(piece); });
  write_transcriptions_json(out, payload.transcriptions);
  if (!user_data_empty(payload)) {
    out.text() += '\x01';
    json_text::append(out.text(), payload.settings);
    database::write_json(out.text(), payload.user_data);
  }
  // The digest must come after this flush, or the text still buffered would be missing from it.
  out.flush();
  return hash.hex_digest();
}

}  // namespace ferrowhistle::backup

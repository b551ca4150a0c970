/*
 * Reads a backup envelope from an open file in passes and runs its ciphertext through the cipher.
 * scan_layout makes the first pass and keeps the header, the place of the ciphertext's list and
 * its length; a file it refuses goes to the whole-text parser if it is small enough. Later passes
 * return to that place, decode the list again in pieces and feed them to decrypt, which sets the
 * tag at the end apart from the body. The file may change between passes, so each pass checks the
 * length again and only a matching tag makes the result count.
 */
#include "services/backup/envelope_file.h"

#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "util/utf8.h"

namespace ferrowhistle::backup {
namespace {

constexpr std::size_t kFileChunkBytes = std::size_t{1} << 20;
// The largest piece handed to the cipher at once. The scratch buffer in decrypt has this size too
// and must not be smaller than a piece.
constexpr std::size_t kSealedPieceBytes = std::size_t{64} << 10;
// Far above a nonce's 12 bytes and a salt's 16: a longer list is no envelope's, and is not read on.
constexpr std::size_t kMaxShortList = 64;
constexpr std::size_t kMaxCreatedAtBytes = 1024;
constexpr std::size_t kMaxKeyBytes = 32;

// A file's bytes from an offset on, read a chunk at a time.
class FileBytes {
 public:
  // The descriptor is borrowed: it is not closed here and must stay open as long as this reader is
  // used.
  FileBytes(int descriptor, std::uint64_t offset)
      : descriptor_(descriptor), offset_(offset), buffer_(kFileChunkBytes) {}

  // The next byte, or -1 at the end of the file or when reading fails.
  int next() {
    if (pos_ == end_ && !refill()) return -1;
    // The cast keeps a byte of 0xFF at 255, apart from the -1 that marks the end.
    return static_cast<unsigned char>(buffer_[pos_++]);
  }
  int peek() {
    if (pos_ == end_ && !refill()) return -1;
    return static_cast<unsigned char>(buffer_[pos_]);
  }
  // The next byte that is not JSON white space.
  int next_token() {
    for (;;) {
      const int c = next();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c;
    }
  }
  // The file offset of the byte next() gives.
  std::uint64_t offset() const { return offset_ - (end_ - pos_); }

 private:
  bool refill() {
    for (;;) {
      // pread leaves the descriptor's own position alone, so each pass can start at any offset
      // whatever an earlier one read. A read broken off by a signal is tried again; the end of the
      // file and an error both give false.
      const ssize_t got = ::pread(descriptor_, buffer_.data(), buffer_.size(), static_cast<off_t>(offset_));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      offset_ += static_cast<std::uint64_t>(got);
      pos_ = 0;
      end_ = static_cast<std::size_t>(got);
      return true;
    }
  }

  int descriptor_;
  // Where the next refill starts, just past the buffered bytes; offset() takes off what is still
  // unread.
  std::uint64_t offset_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

struct LayoutError {
  std::string text;
};

// Reads one list of byte values after its "[" has been taken, handing each value to take; stops
// at the first value that is not a whole number from 0 to 255, or when take says so.
template <class Take>
bool read_byte_list(FileBytes& in, Take&& take) {
  // An empty list is accepted only here. After a comma a "]" fails the digit test, so "[1,]" is
  // refused.
  int c = in.next_token();
  if (c == ']') return true;
  for (;;) {
    if (c < '0' || c > '9') return false;
    unsigned value = static_cast<unsigned>(c - '0');
    c = in.next();
    // The range is checked after every digit, so value never passes 2559 and cannot overflow:
    // "256" goes 2, 25, 256 and stops. A first digit of 0 must stand alone, so "0" is read and
    // "07" is refused.
    if (value != 0) {
      while (c >= '0' && c <= '9') {
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) return false;
        c = in.next();
      }
    } else if (c >= '0' && c <= '9') {
      return false;  // a leading zero
    }
    if (!take(static_cast<std::uint8_t>(value))) return false;
    // c already holds the byte after the number. Reading a token without this test would swallow
    // the comma or the "]".
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = in.next_token();
    if (c == ']') return true;
    if (c != ',') return false;
    c = in.next_token();
  }
}

std::optional<Bytes> read_short_list(FileBytes& in) {
  Bytes bytes;
  const bool read = read_byte_list(in, [&](std::uint8_t byte) {
    bytes.push_back(byte);
    // 64 values pass; the 65th ends the read, so an endless list costs no more memory than that.
    return bytes.size() <= kMaxShortList;
  });
  if (!read) return std::nullopt;
  return bytes;
}

// A string's text after its opening quote, escapes decoded; none past max_bytes.
std::optional<std::string> read_json_string(FileBytes& in, std::size_t max_bytes) {
  // The quotes stay in raw so that a text with escapes can go to the JSON parser as it is.
  std::string raw = "\"";
  bool escaped = false;
  for (;;) {
    const int c = in.next();
    // The end of the file is -1, so it fails here together with bare control characters. raw
    // already counts the opening quote: a limit of 32 lets 31 bytes through before the closing
    // one, with escapes counted undecoded.
    if (c < 0x20 || raw.size() > max_bytes) return std::nullopt;
    raw.push_back(static_cast<char>(c));
    if (c == '"' && !escaped) break;
    // A backslash that is itself escaped does not escape the next byte, so a quote after two
    // backslashes ends the string and a quote after one does not.
    escaped = c == '\\' && !escaped;
  }
  // Without escapes the text stands for itself and needs only the UTF-8 check; the parser is used
  // for the rest and gives a discarded value, not an exception, on bad input.
  if (raw.find('\\') == std::string::npos) {
    if (!utf8::is_valid(raw)) return std::nullopt;
    return raw.substr(1, raw.size() - 2);
  }
  const auto decoded = nlohmann::json::parse(raw, nullptr, false);
  if (decoded.is_discarded() || !decoded.is_string()) return std::nullopt;
  return decoded.get<std::string>();
}

// The envelope as an object of its fields in any order with any white space, read in one pass;
// the ciphertext is only measured.
struct Scanned {
  EncryptedBackup header;
  std::uint64_t list_offset = 0;
  std::uint64_t sealed_size = 0;
};

std::expected<Scanned, LayoutError> scan_layout(int descriptor) {
  FileBytes in(descriptor, 0);
  // Names the position of the next unread byte, which is one past a byte that was taken and
  // refused.
  const auto at = [&](std::string_view what) {
    return std::unexpected(LayoutError{fmt::format("{} at byte {}", what, in.offset())});
  };
  if (in.next_token() != '{') return at("not an object");
  Scanned scanned;
  bool version = false;
  bool created_at = false;
  bool nonce = false;
  bool ciphertext = false;
  bool kdf_salt = false;
  bool password_salt = false;
  // On the first turn a "}" is not an end but a missing field name, so an empty object is refused
  // here. On later turns a comma must be followed by a name, which refuses a trailing comma.
  for (bool first = true;; first = false) {
    int c = in.next_token();
    if (c == '}' && !first) break;
    if (!first) {
      if (c != ',') return at("expected `,` or `}`");
      c = in.next_token();
    }
    if (c != '"') return at("expected a field name");
    const auto key = read_json_string(in, kMaxKeyBytes);
    if (!key) return at("unknown field");
    if (in.next_token() != ':') return at("expected `:`");
    // Marks the field as seen and tells whether it was new. Otherwise a second ciphertext would
    // silently replace the place and length of the first.
    const auto once = [&](bool& seen) {
      const bool again = seen;
      seen = true;
      return !again;
    };
    if (*key == "version") {
      if (!once(version)) return at("duplicate field `version`");
      const int first_digit = in.next_token();
      if (first_digit < '0' || first_digit > '9') return at("invalid version");
      std::uint64_t value = static_cast<std::uint64_t>(first_digit - '0');
      int digits = 1;
      // peek leaves the byte after the number for the next turn of the loop. Ten digits are enough
      // for 4294967295 and far from overflowing 64 bits; 4294967296 also has ten and is refused by
      // the comparison below.
      while (in.peek() >= '0' && in.peek() <= '9') {
        if (++digits > 10) return at("invalid version");
        value = value * 10 + static_cast<std::uint64_t>(in.next() - '0');
      }
      if ((first_digit == '0' && digits > 1) || value > UINT32_MAX) return at("invalid version");
      scanned.header.version = static_cast<std::uint32_t>(value);
    } else if (*key == "created_at") {
      if (!once(created_at)) return at("duplicate field `created_at`");
      auto text = in.next_token() == '"' ? read_json_string(in, kMaxCreatedAtBytes) : std::nullopt;
      if (!text) return at("invalid created_at");
      scanned.header.created_at = std::move(*text);
    } else if (*key == "nonce") {
      if (!once(nonce)) return at("duplicate field `nonce`");
      auto bytes = in.next_token() == '[' ? read_short_list(in) : std::nullopt;
      if (!bytes) return at("invalid or overlong nonce");
      scanned.header.nonce = std::move(*bytes);
    } else if (*key == "ciphertext") {
      if (!once(ciphertext)) return at("duplicate field `ciphertext`");
      if (in.next_token() != '[') return at("invalid ciphertext");
      // The "[" has just been taken, so its own offset is one back. each_sealed_piece starts there
      // and expects to find it again.
      scanned.list_offset = in.offset() - 1;
      std::uint64_t count = 0;
      // The values are checked and counted but not kept; the count later gives the plaintext's
      // size.
      const bool listed = read_byte_list(in, [&](std::uint8_t) {
        ++count;
        return true;
      });
      if (!listed) return at("invalid ciphertext");
      scanned.sealed_size = count;
    } else if (*key == "kdf_salt" || *key == "password_salt") {
      auto& slot = *key == "kdf_salt" ? scanned.header.kdf_salt : scanned.header.password_salt;
      if (!once(*key == "kdf_salt" ? kdf_salt : password_salt)) return at("duplicate salt");
      const int start = in.next_token();
      // null leaves the salt absent, as if the member were missing, but it still counts as seen.
      if (start == 'n') {
        if (in.next() != 'u' || in.next() != 'l' || in.next() != 'l') return at("invalid salt");
        slot.reset();
      } else {
        auto bytes = start == '[' ? read_short_list(in) : std::nullopt;
        if (!bytes) return at("invalid or overlong salt");
        slot = std::move(*bytes);
      }
    } else {
      return at("unknown field");
    }
  }
  // The salts are not required here; target_opens decides what their absence means.
  if (!version || !created_at || !nonce || !ciphertext) return at("missing field");
  if (in.next_token() != -1) return at("trailing characters");
  return scanned;
}

}  // namespace

std::expected<EnvelopeFile, std::string> EnvelopeFile::read(regular_file::ReadableFile file) {
  auto scanned = scan_layout(file.descriptor());
  if (scanned) {
    EnvelopeFile envelope;
    envelope.header_ = std::move(scanned->header);
    envelope.list_offset_ = scanned->list_offset;
    envelope.sealed_size_ = scanned->sealed_size;
    // The open file is kept, not its path, so later passes read this same file even when another
    // is renamed over it.
    envelope.file_.emplace(std::move(file));
    return envelope;
  }
  // Another layout (the array form, other members) is read whole, which only a small file may be.
  if (file.size() > kMaxLooseBytes) {
    return std::unexpected(fmt::format("{}; a file over {} MiB is read only in the program's own layout",
                                       scanned.error().text, kMaxLooseBytes >> 20));
  }
  auto text = regular_file::read_up_to(file, kMaxLooseBytes);
  if (!text) return std::unexpected(std::string(std::strerror(text.error())));
  if (text->size() > kMaxLooseBytes) return std::unexpected(std::string("the file grew while it was read"));
  auto loose = parse_encrypted_backup(*text);
  if (!loose) return std::unexpected(loose.error());
  return holding(std::move(*loose));
}

EnvelopeFile EnvelopeFile::holding(EncryptedBackup envelope) {
  EnvelopeFile held;
  // Moved out before the rest becomes the header, so the ciphertext is held once. The clear is
  // needed because a moved-from container need not be empty, and header() promises no ciphertext.
  held.loaded_ = std::move(envelope.ciphertext);
  envelope.ciphertext.clear();
  held.header_ = std::move(envelope);
  held.sealed_size_ = held.loaded_.size();
  return held;
}

bool EnvelopeFile::each_sealed_piece(const std::function<bool(std::span<const std::uint8_t>)>& take) const {
  if (!file_) {
    // The last piece may be shorter: 150000 bytes go out as 65536, 65536 and 18928.
    for (std::size_t at = 0; at < loaded_.size(); at += kSealedPieceBytes) {
      if (!take(std::span(loaded_).subspan(at, std::min(kSealedPieceBytes, loaded_.size() - at)))) return false;
    }
    return true;
  }
  FileBytes in(file_->descriptor(), list_offset_);
  if (in.next() != '[') return false;
  // One buffer is refilled for every piece, so take must be done with its span when it returns.
  std::array<std::uint8_t, kSealedPieceBytes> piece{};
  std::size_t filled = 0;
  std::uint64_t count = 0;
  bool stopped = false;
  const bool read = read_byte_list(in, [&](std::uint8_t byte) {
    // A list that has grown since it was measured stops here, so take never sees more than
    // sealed_size_ bytes.
    if (++count > sealed_size_) return false;
    piece[filled++] = byte;
    if (filled == piece.size()) {
      stopped = !take(std::span(piece));
      filled = 0;
    }
    return !stopped;
  });
  // The count must match before the last, partly filled piece is handed over, so a list that has
  // shrunk fails too. Nothing is left over when the length is a multiple of the piece size.
  return read && count == sealed_size_ && (filled == 0 || take(std::span(piece).first(filled)));
}

bool EnvelopeFile::decrypt(const Bytes& key, char* out) const {
  // Without this the subtraction below would wrap around for a list shorter than the tag.
  if (sealed_size_ < kTagLength) return false;
  const std::uint64_t body = sealed_size_ - kTagLength;
  // The header's bytes from backup_header_aad are authenticated along with the ciphertext, so a
  // change in them makes the tag fail.
  GcmOpener opener(key, header_.nonce, backup_header_aad(header_));
  // What a pass that stores nothing decrypts goes here, and is wiped with it.
  SecretText scratch(out == nullptr ? kSealedPieceBytes : 0);
  std::array<std::uint8_t, kTagLength> tag{};
  std::size_t tag_bytes = 0;
  std::uint64_t done = 0;
  const bool read = each_sealed_piece([&](std::span<const std::uint8_t> piece) {
    // The tag may be split over two pieces. With a 16-byte tag and 65546 sealed bytes the body is
    // 65530: the first piece gives 65530 bytes of body and 6 of tag, the second the other 10.
    const auto body_part = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), body - done));
    if (body_part > 0) {
      auto* target = reinterpret_cast<std::uint8_t*>(out != nullptr ? out + done : scratch.data());
      if (!opener.update(piece.first(body_part), target)) return false;
      done += body_part;
    }
    const auto rest = piece.subspan(body_part);
    // Checked before the copy, which would otherwise run past the end of tag.
    if (tag_bytes + rest.size() > tag.size()) return false;
    std::memcpy(tag.data() + tag_bytes, rest.data(), rest.size());
    tag_bytes += rest.size();
    return true;
  });
  // The tag is checked last, so on false out may already hold plaintext that was never
  // authenticated, and the caller must drop it.
  return read && done == body && tag_bytes == tag.size() && opener.finish(tag);
}

bool EnvelopeFile::opens_with(const Bytes& key) const { return decrypt(key, nullptr); }

std::expected<SecretText, BackupError> EnvelopeFile::open_with(const Bytes& key) const {
  const auto refused = [] {
    return std::unexpected(BackupError{BackupErrorKind::Decryption, "authentication failed", {}});
  };
  if (!opens_with(key)) return refused();
  // Cannot wrap around: opens_with has already refused anything shorter than the tag.
  SecretText plain(static_cast<std::size_t>(sealed_size_ - kTagLength));
  // The file may have changed since: the tag is checked again over what is stored.
  if (!decrypt(key, plain.data())) return refused();
  return plain;
}

bool target_opens(const EnvelopeFile& envelope, const BackupTarget& target) {
  const EncryptedBackup& header = envelope.header();
  // A file with a password salt is tried with the keyring alone and never falls back to the device
  // key. Whether the keyring is active does not matter, so a file from before the password was
  // turned off can still open.
  if (header.password_salt) {
    const std::string salt = to_hex(*header.password_salt);
    for (const auto& entry : target.keyring.keys) {
      // Entries with another salt are skipped before the cipher runs, since each try can read the
      // whole ciphertext. A stored salt that does not decode equals none and is skipped as well. A
      // key that fails does not end the search, as a later entry may have the same salt.
      if (entry.salt.size() != salt.size() || from_hex(entry.salt) != header.password_salt) continue;
      const auto key = from_hex(entry.key);
      if (key && envelope.opens_with(*key)) return true;
    }
    return false;
  }
  if (!header.kdf_salt || target.device_key.empty()) return false;
  // The device key is not used directly; the file's key is derived from it and the file's own
  // salt.
  return envelope.opens_with(device_file_key(target.device_key, *header.kdf_salt));
}

}  // namespace ferrowhistle::backup

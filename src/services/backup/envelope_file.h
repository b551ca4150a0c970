#pragma once
// A backup file's envelope, read from the file in passes without ever holding the file's text or
// its ciphertext: the first pass reads the header and measures the ciphertext, bounded by the
// lengths the header's fields may have and by the file's size; the ciphertext then goes through
// the cipher as it is read. A key that does not open the file is found out at the cost of one pass
// at flat memory, and the plaintext is only stored, in wiped memory, once the key has been shown
// to open it. The program's own layout is read this way at any size; a file in another layout
// (members reordered, white space, the array form) is read whole, up to kMaxLooseBytes.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "services/backup/backup_crypto.h"
#include "services/backup/backup_envelope.h"
#include "util/regular_file.h"

namespace ferrowhistle::backup {

class EnvelopeFile {
 public:
  static constexpr std::uint64_t kMaxLooseBytes = std::uint64_t{64} << 20;

  // Reads the header and measures the ciphertext; the error is the reader's text, for the log.
  static std::expected<EnvelopeFile, std::string> read(regular_file::ReadableFile file);
  // An envelope already in memory, read as a file's would be.
  static EnvelopeFile holding(EncryptedBackup envelope);

  // Everything but the ciphertext.
  const EncryptedBackup& header() const { return header_; }
  // The ciphertext's length, tag included.
  std::uint64_t sealed_size() const { return sealed_size_; }

  // Whether key opens the file: the ciphertext goes through the cipher and the plaintext is
  // wiped piece by piece.
  bool opens_with(const Bytes& key) const;
  // The plaintext, read only once the key has been shown to open the file; a Decryption error
  // (the cipher's text) otherwise.
  std::expected<SecretText, BackupError> open_with(const Bytes& key) const;

 private:
  EnvelopeFile() = default;
  // Hands the ciphertext to take in pieces; false when it no longer reads as it did, or take
  // said stop.
  bool each_sealed_piece(const std::function<bool(std::span<const std::uint8_t>)>& take) const;
  // One pass of the cipher over the ciphertext, the plaintext written to out when given.
  bool decrypt(const Bytes& key, char* out) const;

  std::optional<regular_file::ReadableFile> file_;
  EncryptedBackup header_;
  std::uint64_t list_offset_ = 0;  // where the ciphertext's list begins in the file
  std::uint64_t sealed_size_ = 0;
  Bytes loaded_;  // the ciphertext of an envelope read whole
};

// Whether the target's keys (device key for version 2, any keyring key with the file's salt
// for version 3) open the file.
bool target_opens(const EnvelopeFile& envelope, const BackupTarget& target);

}  // namespace ferrowhistle::backup

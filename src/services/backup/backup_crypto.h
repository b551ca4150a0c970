#pragma once
// The primitives every backup file rests on: random bytes, SHA-256, hexadecimal text,
// PBKDF2-HMAC-SHA256 and AES-256-GCM (OpenSSL).
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/backup/secret_text.h"

namespace ferrowhistle::backup {

using Bytes = std::vector<std::uint8_t>;

inline constexpr int kPbkdf2Iterations = 600000;
inline constexpr std::size_t kKeyLength = 32;
inline constexpr std::size_t kSaltLength = 16;
inline constexpr std::size_t kNonceLength = 12;
inline constexpr std::size_t kTagLength = 16;

Bytes random_bytes(std::size_t count);
std::string sha256_hex(std::string_view bytes);
// SHA-256 fed in pieces.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  void update(std::string_view bytes);
  std::string hex_digest();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};
std::string to_hex(const Bytes& bytes);
// Either letter case; nothing for an odd length or a character that is not a hex digit.
std::optional<Bytes> from_hex(std::string_view text);

// One 32-byte block of PBKDF2-HMAC-SHA256 with kPbkdf2Iterations rounds.
Bytes derive_password_key(std::string_view password, const Bytes& salt, int iterations = kPbkdf2Iterations);

// The ciphertext followed by the 16-byte tag. The error is a short text.
std::expected<Bytes, std::string> aes_gcm_seal(const Bytes& key, const Bytes& nonce, std::string_view plaintext,
                                               std::string_view associated_data);
// AES-256-GCM fed in pieces, for a plaintext that is never held whole.
class GcmSealer {
 public:
  GcmSealer(const Bytes& key, const Bytes& nonce, std::string_view associated_data);
  ~GcmSealer();
  GcmSealer(const GcmSealer&) = delete;
  GcmSealer& operator=(const GcmSealer&) = delete;
  // The ciphertext of the next piece of plaintext; false once anything failed.
  bool update(std::string_view plaintext, Bytes& ciphertext);
  // The 16-byte tag, once the whole plaintext went through update.
  std::expected<Bytes, std::string> finish();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  std::uint64_t sealed_ = 0;
  bool ok_ = true;
};

// AES-256-GCM opened in pieces: the ciphertext without its tag in pieces of any size, then the
// tag. Nothing it decrypts may be trusted before finish has said the tag matches.
class GcmOpener {
 public:
  GcmOpener(const Bytes& key, const Bytes& nonce, std::string_view associated_data);
  ~GcmOpener();
  GcmOpener(const GcmOpener&) = delete;
  GcmOpener& operator=(const GcmOpener&) = delete;
  // Decrypts the piece into out, which takes as many bytes; false once anything failed.
  bool update(std::span<const std::uint8_t> ciphertext, std::uint8_t* out);
  // Whether the tag matches the key, nonce, associated data and every piece given.
  bool finish(std::span<const std::uint8_t> tag);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  bool ok_ = true;
};

// The plaintext in wiped, locked memory; fails when the tag does not match the key, nonce,
// ciphertext and associated data.
std::expected<SecretText, std::string> aes_gcm_open(const Bytes& key, const Bytes& nonce, const Bytes& sealed,
                                                    std::string_view associated_data);

}  // namespace ferrowhistle::backup

/*
 * Supplies the primitives for encrypted backups: random bytes, hex text, SHA-256, password keys
 * and AES-256-GCM. The GCM classes work as streams: construct with key, nonce and associated data,
 * call update as often as needed, then finish once, which makes or checks the tag. They keep
 * failures in ok_, so one in the constructor shows up at update or finish. aes_gcm_seal and
 * aes_gcm_open run that sequence over one buffer, laid out as ciphertext followed by the tag.
 * Random bytes, the SHA-256 stream and key derivation throw on failure instead.
 */
#include "services/backup/backup_crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

#include "util/unicode_class.h"

namespace ferrowhistle::backup {
namespace {

// GCM's own limit for one message under one nonce.
constexpr std::uint64_t kMaxPlaintext = 68'719'476'736ULL;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

Bytes random_bytes(std::size_t count) {
  Bytes bytes(count);
  if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
    throw std::runtime_error("the random generator failed");
  }
  return bytes;
}

std::string sha256_hex(std::string_view bytes) {
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return to_hex(Bytes(digest, digest + SHA256_DIGEST_LENGTH));
}

struct Sha256Stream::Context {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

Sha256Stream::Sha256Stream() : context_(std::make_unique<Context>()) {
  if (!context_->digest || EVP_DigestInit_ex(context_->digest.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 unavailable");
  }
}

// Defined here because destroying the unique_ptr needs the complete Context, which is defined
// above; GcmSealer and GcmOpener do the same.
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::update(std::string_view bytes) {
  if (EVP_DigestUpdate(context_->digest.get(), bytes.data(), bytes.size()) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
}

std::string Sha256Stream::hex_digest() {
  Bytes digest(SHA256_DIGEST_LENGTH);
  unsigned int length = 0;
  // Finalising ends the digest, and the stream is not initialised again, so hex_digest is to be
  // called once, after the last update.
  if (EVP_DigestFinal_ex(context_->digest.get(), digest.data(), &length) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return to_hex(digest);
}

std::string to_hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const auto byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0f];
  }
  return text;
}

std::optional<Bytes> from_hex(std::string_view text) {
  // Odd lengths cannot be split into whole bytes. Empty text passes and gives empty bytes, not
  // nullopt; "1f" gives 1 * 16 + 15 = 31.
  if (text.size() % 2 != 0) return std::nullopt;
  Bytes bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = text::ascii_hex_value(text[i]);
    const int low = text::ascii_hex_value(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

Bytes derive_password_key(std::string_view password, const Bytes& salt, int iterations) {
  Bytes key(kKeyLength);
  // The same password, salt and iteration count give the same key, so the salt and count used for
  // sealing are needed again for opening.
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                        iterations, EVP_sha256(), static_cast<int>(key.size()), key.data()) != 1) {
    throw std::runtime_error("PBKDF2 failed");
  }
  return key;
}

struct GcmSealer::Context {
  CipherContext cipher{EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free};
};

GcmSealer::GcmSealer(const Bytes& key, const Bytes& nonce, std::string_view associated_data)
    : context_(std::make_unique<Context>()) {
  EVP_CIPHER_CTX* cipher = context_->cipher.get();
  // OpenSSL gets bare pointers and reads as many bytes as the cipher needs, so the lengths are
  // checked before the call; a short key would be read past its end.
  ok_ = cipher != nullptr && key.size() == kKeyLength && nonce.size() == kNonceLength &&
        EVP_EncryptInit_ex(cipher, EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1;
  int length = 0;
  if (ok_ && !associated_data.empty()) {
    // A null output marks these bytes as associated data: they go into the tag but not into the
    // ciphertext, and opening needs the same bytes.
    ok_ = EVP_EncryptUpdate(cipher, nullptr, &length, reinterpret_cast<const unsigned char*>(associated_data.data()),
                            static_cast<int>(associated_data.size())) == 1;
  }
}

GcmSealer::~GcmSealer() = default;

bool GcmSealer::update(std::string_view plaintext, Bytes& ciphertext) {
  sealed_ += plaintext.size();
  ok_ = ok_ && sealed_ <= kMaxPlaintext;
  // OpenSSL takes lengths as int, so longer input goes in pieces of 1 GiB: 2.5 GiB makes 1, 1 and
  // 0.5.
  constexpr std::size_t kChunk = 1 << 30;
  while (ok_ && !plaintext.empty()) {
    const std::size_t part = std::min(kChunk, plaintext.size());
    const std::size_t at = ciphertext.size();
    // Output is appended. Growing may move the buffer, so plaintext must not point into
    // ciphertext.
    ciphertext.resize(at + part);
    int length = 0;
    ok_ = EVP_EncryptUpdate(context_->cipher.get(), ciphertext.data() + at, &length,
                            reinterpret_cast<const unsigned char*>(plaintext.data()), static_cast<int>(part)) == 1;
    ciphertext.resize(at + static_cast<std::size_t>(ok_ ? length : 0));
    plaintext.remove_prefix(part);
  }
  return ok_;
}

std::expected<Bytes, std::string> GcmSealer::finish() {
  if (sealed_ > kMaxPlaintext) return std::unexpected("the backup is too large to encrypt");
  Bytes tag(kTagLength);
  int length = 0;
  // GCM holds back no partial block, so the final call writes nothing here; it completes the tag,
  // which can be fetched only afterwards.
  unsigned char rest[16];
  bool ok = ok_ && EVP_EncryptFinal_ex(context_->cipher.get(), rest, &length) == 1;
  ok = ok &&
       EVP_CIPHER_CTX_ctrl(context_->cipher.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagLength), tag.data()) == 1;
  // One use only: a later update or finish fails, so the same key and nonce are not carried on
  // into a second tag.
  ok_ = false;
  if (!ok) return std::unexpected("AES-GCM encryption failed");
  return tag;
}

std::expected<Bytes, std::string> aes_gcm_seal(const Bytes& key, const Bytes& nonce, std::string_view plaintext,
                                               std::string_view associated_data) {
  if (key.size() != kKeyLength || nonce.size() != kNonceLength) return std::unexpected("bad key or nonce length");
  if (plaintext.size() > kMaxPlaintext) return std::unexpected("the backup is too large to encrypt");
  GcmSealer sealer(key, nonce, associated_data);
  Bytes sealed;
  sealed.reserve(plaintext.size() + kTagLength);
  if (!sealer.update(plaintext, sealed)) return std::unexpected("AES-GCM encryption failed");
  auto tag = sealer.finish();
  if (!tag) return std::unexpected(tag.error());
  sealed.insert(sealed.end(), tag->begin(), tag->end());
  return sealed;
}

struct GcmOpener::Context {
  CipherContext cipher{EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free};
};

GcmOpener::GcmOpener(const Bytes& key, const Bytes& nonce, std::string_view associated_data)
    : context_(std::make_unique<Context>()) {
  EVP_CIPHER_CTX* cipher = context_->cipher.get();
  ok_ = cipher != nullptr && key.size() == kKeyLength && nonce.size() == kNonceLength &&
        EVP_DecryptInit_ex(cipher, EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1;
  int length = 0;
  if (ok_ && !associated_data.empty()) {
    ok_ = EVP_DecryptUpdate(cipher, nullptr, &length, reinterpret_cast<const unsigned char*>(associated_data.data()),
                            static_cast<int>(associated_data.size())) == 1;
  }
}

GcmOpener::~GcmOpener() = default;

// The plaintext is written before the tag has been checked, so callers must not use it until
// finish returns true. out needs room for as many bytes as ciphertext has.
bool GcmOpener::update(std::span<const std::uint8_t> ciphertext, std::uint8_t* out) {
  constexpr std::size_t kChunk = 1 << 30;
  while (ok_ && !ciphertext.empty()) {
    const std::size_t part = std::min(kChunk, ciphertext.size());
    int length = 0;
    ok_ = EVP_DecryptUpdate(context_->cipher.get(), out, &length, ciphertext.data(), static_cast<int>(part)) == 1 &&
          static_cast<std::size_t>(length) == part;
    out += part;
    ciphertext = ciphertext.subspan(part);
  }
  return ok_;
}

bool GcmOpener::finish(std::span<const std::uint8_t> tag) {
  if (!ok_ || tag.size() != kTagLength) return ok_ = false;
  Bytes expected(tag.begin(), tag.end());
  unsigned char rest[16];
  int length = 0;
  // The tag is set first; the final call then compares it with the computed one and fails on a
  // difference.
  ok_ = EVP_CIPHER_CTX_ctrl(context_->cipher.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagLength),
                            expected.data()) == 1 &&
        EVP_DecryptFinal_ex(context_->cipher.get(), rest, &length) == 1;
  const bool matched = ok_;
  ok_ = false;
  return matched;
}

std::expected<SecretText, std::string> aes_gcm_open(const Bytes& key, const Bytes& nonce, const Bytes& sealed,
                                                    std::string_view associated_data) {
  if (key.size() != kKeyLength) return std::unexpected("bad key length");
  if (nonce.size() != kNonceLength) return std::unexpected("bad nonce length");
  if (sealed.size() < kTagLength) return std::unexpected("ciphertext too short");
  const std::size_t body = sealed.size() - kTagLength;
  SecretText plain(body);
  GcmOpener opener(key, nonce, associated_data);
  const bool ok = opener.update(std::span(sealed).first(body), reinterpret_cast<std::uint8_t*>(plain.data())) &&
                  opener.finish(std::span(sealed).subspan(body));
  // A wrong key, altered data and different associated data all end in this one message, and the
  // plaintext is not handed out.
  if (!ok) return std::unexpected("authentication failed");
  return plain;
}

}  // namespace ferrowhistle::backup

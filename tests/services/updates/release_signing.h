/*
 * Makes an Ed25519 key pair and uses it to build signed update manifests and the feeds that carry
 * them. A manifest text is signed as plain bytes, then it and its signature are put in base64 and
 * placed in the feed. Version, platform and key are separate arguments at each step, so a test can
 * also build a feed whose parts disagree.
 */
#pragma once
// A release key pair made at test time, and the signed manifests and feeds an update server would
// publish with it.
#include <openssl/evp.h>

#include <fmt/format.h>

#include <memory>
#include <string>

#include "services/updates/update_feed.h"
#include "services/updates/update_source.h"
#include "support/sha256_text.h"

namespace ferrowhistle::testing {

inline std::string base64(std::string_view bytes) {
  // Each started group of three bytes takes four characters: a 64 byte signature gives 4 * (66 /
  // 3) = 88. EVP_EncodeBlock also writes a closing zero, which lands on the string's own
  // terminator.
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                  static_cast<int>(bytes.size()));
  return text;
}

struct ReleaseKey {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, &EVP_PKEY_free};

  static ReleaseKey make() {
    ReleaseKey pair;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                        &EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    // The key stays null if any step fails. On success the unique_ptr takes over the key that
    // OpenSSL allocated.
    if (context && EVP_PKEY_keygen_init(context.get()) == 1 && EVP_PKEY_keygen(context.get(), &made) == 1) {
      pair.key.reset(made);
    }
    return pair;
  }
  updates::PublicKey public_key() const {
    updates::PublicKey raw{};
    // Goes in as the room available and comes back as the number of bytes written.
    std::size_t length = raw.size();
    EVP_PKEY_get_raw_public_key(key.get(), raw.data(), &length);
    return raw;
  }
  // The base64 Ed25519 signature over the bytes.
  std::string sign(std::string_view bytes) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char signature[64];
    std::size_t length = sizeof signature;
    // No digest is named, because Ed25519 does its own hashing and takes the whole message in one
    // call.
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get());
    EVP_DigestSign(context.get(), signature, &length, reinterpret_cast<const unsigned char*>(bytes.data()),
                   bytes.size());
    return base64(std::string_view(reinterpret_cast<const char*>(signature), length));
  }
};

// The manifest text of a release of that version whose archive is these bytes.
inline std::string manifest_text(std::string_view version, std::string_view archive,
                                 std::string_view platform = updates::feed_platform()) {
  // Doubled braces are literal ones to fmt. Size and hash both come from the same archive, so they
  // agree with each other.
  return fmt::format(R"({{"platform":"{}","version":"{}","size":{},"sha256":"{}"}})", platform, version, archive.size(),
                     sha256_text(archive));
}

struct SignedManifest {
  std::string manifest;   // base64
  std::string signature;  // base64
};

// The signature covers the decoded text, not its base64 form.
inline SignedManifest signed_manifest(const ReleaseKey& key, std::string_view text) {
  return {base64(text), key.sign(text)};
}

// A feed naming `feed_version` with this signed manifest and archive address.
inline std::string feed_text(std::string_view feed_version, const SignedManifest& release, std::string_view url,
                             std::string_view platform = updates::feed_platform()) {
  // The six closing braces print as three, ending the platform entry, the platform list and the
  // feed. Values are inserted without JSON escaping, so they must not contain quotes.
  return fmt::format(
      R"({{"version":"{}","pub_date":"2026-12-01T00:00:00Z","notes":"- Faster start","platforms":{{"{}":)"
      R"({{"url":"{}","manifest":"{}","signature":"{}"}}}}}})",
      feed_version, platform, url, release.manifest, release.signature);
}

}  // namespace ferrowhistle::testing

/*
 * Checks a release's signature and then reads the release from the very bytes that were signed.
 * Both texts are decoded from base64, the signature is tested over the decoded manifest, and the
 * JSON is parsed only after that holds. Platform, version, size and digest are then checked in
 * turn, the first failure ending the work. The refusal's flag tells a failed signature step from a
 * signed manifest whose content is unsuitable.
 */
#include "services/updates/update_manifest.h"

#include <openssl/evp.h>

#include <fmt/format.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "services/updates/update_feed.h"

namespace ferrowhistle::updates {
namespace {

// A manifest is a few lines; anything near this is not one.
constexpr std::size_t kMaxManifestBytes = 4096;

// Ed25519 hashes the message as part of signing, so no digest is named and the whole message goes
// in one call. Only 1 means a match; 0 and negative results both count as failure, hence the
// comparison instead of a plain truth test.
bool signed_by(std::string_view bytes, std::string_view signature, const PublicKey& key) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> public_key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!public_key || !context) return false;
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, public_key.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == 1;
}

bool lower_hex_digest(std::string_view text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

std::expected<SignedRelease, ManifestRefusal> verify_release_manifest(std::string_view manifest_base64,
                                                                      std::string_view signature_base64,
                                                                      const PublicKey& key,
                                                                      std::string_view platform_name) {
  const auto refuse = [](std::string what) { return std::unexpected(ManifestRefusal{false, std::move(what)}); };
  // Base64 takes four characters for three bytes. The cap of 8192 characters is tested before
  // decoding and lets through at most 6144 bytes.
  const auto manifest = manifest_base64.size() <= kMaxManifestBytes * 2 ? decode_base64(manifest_base64) : std::nullopt;
  const auto signature = decode_base64(signature_base64);
  // The order matters: both values must be known to exist before they are used, and a signature
  // must have Ed25519's 64 bytes. Bad base64, an oversized manifest and a false signature all give
  // the same refusal, the one with the flag set.
  if (!manifest || !signature || signature->size() != 64 || !signed_by(*manifest, *signature, key)) {
    return std::unexpected(ManifestRefusal{true, "its signature does not match the release key"});
  }
  // Signed, so written by the release's maker; still read strictly.
  const nlohmann::json document = nlohmann::json::parse(*manifest, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return refuse("its signed manifest is not a JSON object");
  // A missing or non-text field reads as empty, which the version and digest checks below refuse.
  const auto text = [&](const char* name) -> std::string {
    const auto it = document.find(name);
    return it != document.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (text("platform") != platform_name) {
    return refuse(fmt::format("its signed manifest is for {}, not {}",
                              text("platform").empty() ? "no platform" : text("platform"), platform_name));
  }
  // Filled in place and returned as it is: no copy of the release is made.
  std::expected<SignedRelease, ManifestRefusal> release{std::in_place};
  release->version = text("version");
  if (!compare_versions(release->version, "0")) return refuse("its signed version is not dotted whole numbers");
  // Dropped after the check, so "v1.2.0" is returned as "1.2.0" and later comparisons with printed
  // versions see one spelling.
  if (release->version.starts_with('v')) release->version.erase(0, 1);
  const auto size = document.find("size");
  // Negative numbers, fractions such as 1.5 and digits inside quotes are not unsigned JSON
  // numbers, so they are refused before the value is read.
  if (size == document.end() || !size->is_number_unsigned() || size->get<std::uint64_t>() == 0) {
    return refuse("its signed size is not a whole number above 0");
  }
  release->size = size->get<std::uint64_t>();
  release->sha256 = text("sha256");
  if (!lower_hex_digest(release->sha256)) return refuse("its signed digest is not 64 lower-case hexadecimal digits");
  return release;
}

}  // namespace ferrowhistle::updates

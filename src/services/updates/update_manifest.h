#pragma once
// The signed manifest of a release: the one text the release key signs. It names the platform,
// the version and the archive's exact size and SHA-256 digest, so that the signature covers the
// version and the archive together: an older signed archive cannot be offered under a newer
// version, nor an archive for another platform.
//
//   {"platform": "linux-x86_64", "version": "1.2.0", "size": 12345, "sha256": "<64 hex digits>"}
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "services/updates/update_source.h"

namespace ferrowhistle::updates {

struct SignedRelease {
  std::string version;
  std::uint64_t size = 0;
  std::string sha256;  // lower-case hexadecimal
};

struct ManifestRefusal {
  bool unsigned_manifest = false;  // the signature is not the key's over these bytes
  std::string what;                // a phrase: "its signature does not match the release key", …
};

// The release the base64 manifest names, once the base64 signature is the key's Ed25519
// signature over the manifest's bytes and the manifest is for this platform.
std::expected<SignedRelease, ManifestRefusal> verify_release_manifest(std::string_view manifest_base64,
                                                                      std::string_view signature_base64,
                                                                      const PublicKey& key,
                                                                      std::string_view platform_name);

}  // namespace ferrowhistle::updates

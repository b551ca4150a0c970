#pragma once
// Where the program's own updates come from: the release feed's https address and the Ed25519
// public key that signs the archives. Deployment values read like the model catalog: built in from
// data/update_source.json, replaced by "update_source.json" beside the executable or by the file
// named in FERROWHISTLE_UPDATE_SOURCE.
#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::updates {

inline constexpr std::string_view kSourceEnvironmentVariable = "FERROWHISTLE_UPDATE_SOURCE";
inline constexpr std::string_view kSourceFileName = "update_source.json";

using PublicKey = std::array<unsigned char, 32>;

struct UpdateSource {
  std::string feed;                     // empty: not configured
  std::optional<PublicKey> public_key;  // none: not configured

  bool configured() const { return !feed.empty() && public_key.has_value(); }
};

// Standard base64 with padding; none for anything else.
std::optional<std::string> decode_base64(std::string_view text);

// The feed must be an https address (or, for the end-to-end tests, plain http to a loopback
// address when allowed), the key the base64 form of 32 bytes; empty texts mean "not configured".
// Anything else is an error naming the member.
std::expected<UpdateSource, std::string> parse_update_source(std::string_view json_text,
                                                             bool allow_loopback_http = false);

// The configuration in force (environment variable, file beside the executable, built in); one
// that cannot be read or parsed is logged and counts as not configured.
UpdateSource load_update_source(bool allow_loopback_http = false);

}  // namespace ferrowhistle::updates

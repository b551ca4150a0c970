/*
 * Finds out where updates come from and which key must sign them. The configuration text is
 * fetched, parsed as JSON and checked field by field; a text that is missing or fails a check is
 * logged and replaced by a default source, so the caller gets a value and no error. The strict
 * base64 decoder here also serves the manifest check, which decodes its manifest and signature
 * with it.
 */
#include "services/updates/update_source.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/log.h"
#include "embed/update_source_config.h"
#include "services/models/configuration_text.h"
#include "services/models/http_get.h"

namespace ferrowhistle::updates {
namespace fs = std::filesystem;
namespace {

constexpr log::Logger kSourceLog{"ferrowhistle::services::updater"};

// Gives up the whole configuration when one field is bad: a good feed beside a malformed key is
// not kept.
UpdateSource parsed_or_unconfigured(std::string_view text, const std::string& origin, bool allow_loopback_http) {
  auto parsed = parse_update_source(text, allow_loopback_http);
  if (!parsed) {
    kSourceLog.error("Update configuration {} is not usable: {}", origin, parsed.error());
    return {};
  }
  return std::move(*parsed);
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  if (text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") !=
      std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  // Padding may stand only at the end. In "QQ==" the first "=" is at 2 and 4 - 2 is 2, so it
  // passes; in "Q===" it is at 1 and the text is refused. Without padding, find returns npos,
  // which is never smaller.
  if (text.find('=') < text.size() - padding) return std::nullopt;
  std::string bytes(text.size() / 4 * 3, '\0');
  const int written =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (written < 0 || static_cast<std::size_t>(written) != bytes.size()) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes: "QQ==" yields 3 bytes, and the 2 that stand for
  // padding are cut off here to leave 1.
  bytes.resize(bytes.size() - padding);
  return bytes;
}

std::expected<UpdateSource, std::string> parse_update_source(std::string_view json_text, bool allow_loopback_http) {
  const nlohmann::json document = nlohmann::json::parse(json_text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return std::unexpected("not a JSON object");
  UpdateSource source;
  // A missing field and an explicit null are treated alike and leave the feed at its default.
  if (const auto feed = document.find("feed"); feed != document.end() && !feed->is_null()) {
    if (!feed->is_string()) return std::unexpected("feed must be a text");
    source.feed = feed->get<std::string>();
    constexpr std::string_view kScheme = "https://";
    models::HttpOptions loopback;
    loopback.allow_loopback_http = allow_loopback_http;
    // Addresses outside https get a chance only when the caller allows loopback http, and
    // url_allowed then decides.
    const bool scheme_allowed =
        source.feed.starts_with(kScheme) || (allow_loopback_http && models::url_allowed(source.feed, loopback));
    if (!source.feed.empty() && (!scheme_allowed || source.feed.size() == kScheme.size() ||
                                 source.feed.find_first_of("@ \t\r\n\\") != std::string::npos)) {
      return std::unexpected("feed must be an https address without user");
    }
  }
  if (const auto key = document.find("public_key"); key != document.end() && !key->is_null()) {
    if (!key->is_string()) return std::unexpected("public_key must be a text");
    const std::string text = key->get<std::string>();
    if (!text.empty()) {
      const auto bytes = decode_base64(text);
      // The length is settled before the copy below, which itself checks no bounds. An Ed25519
      // public key is 32 bytes.
      if (!bytes || bytes->size() != 32) return std::unexpected("public_key must be the base64 form of 32 bytes");
      PublicKey raw{};
      std::copy(bytes->begin(), bytes->end(), raw.begin());
      source.public_key = raw;
    }
  }
  return source;
}

UpdateSource load_update_source(bool allow_loopback_http) {
  const models::ConfigurationText config =
      models::configuration_text(kSourceEnvironmentVariable, kSourceFileName, embed::update_source_config());
  // An unreadable configuration is logged with its origin and does not stop the program.
  if (!config.text) {
    kSourceLog.error("Update configuration {} cannot be read", config.origin);
    return {};
  }
  return parsed_or_unconfigured(*config.text, config.origin, allow_loopback_http);
}

}  // namespace ferrowhistle::updates

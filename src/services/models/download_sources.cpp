/*
 * Reads the download configuration of a deployment and builds asset addresses from it.
 * load_download_sources gets the text through configuration_text, parse_download_sources checks
 * it, and download_sources keeps the first result for the life of the process. One bad member
 * rejects the whole document and leaves an empty DownloadSources, from which the lookups return
 * none. The address builders join the stored parts as plain text, which is why the parser checks
 * their form beforehand.
 */
#include "services/models/download_sources.h"

#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/log.h"
#include "embed/model_catalog_config.h"
#include "services/models/configuration_text.h"
#include "util/text_case.h"
#include "util/unicode_class.h"

namespace ferrowhistle::models {
namespace fs = std::filesystem;
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::model_catalog"};

// An empty text fails for a length above 0, so callers that accept "not configured" test for
// emptiness themselves.
bool is_hex(std::string_view text, std::size_t length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), text::is_ascii_hex_digit);
}

// An https base address; the program appends its own fixed paths to it.
std::expected<std::string, std::string> read_address(const nlohmann::json& parent, std::string_view key) {
  const auto it = parent.find(key);
  // A missing member and a null one both mean "not configured" and are no error.
  if (it == parent.end() || it->is_null()) return std::string();
  if (!it->is_string()) return std::unexpected(fmt::format("{} must be a text", key));
  std::string address = it->get<std::string>();
  while (address.ends_with('/')) address.pop_back();
  if (address.empty()) return address;
  constexpr std::string_view kScheme = "https://";
  // substr throws when its start lies past the end, so the start is limited to the length and a
  // short text leaves rest empty.
  const std::string_view rest = std::string_view(address).substr(std::min(address.size(), kScheme.size()));
  if (!address.starts_with(kScheme) || rest.empty() || rest.front() == '/' ||
      rest.find_first_of("?#@ \t\r\n\\") != std::string_view::npos) {
    return std::unexpected(fmt::format("{} must be an https address without query or user", key));
  }
  return address;
}

// Checks only that the member is a text; its form is left to the caller, which knows what the
// value is for.
std::expected<std::string, std::string> read_text(const nlohmann::json& parent, std::string_view key) {
  const auto it = parent.find(key);
  if (it == parent.end() || it->is_null()) return std::string();
  if (!it->is_string()) return std::unexpected(fmt::format("{} must be a text", key));
  return it->get<std::string>();
}

// Turns a parse error into a log entry and an empty configuration, so that the caller gets a
// usable object either way.
DownloadSources parsed_or_empty(std::string_view text, const std::string& origin) {
  auto parsed = parse_download_sources(text);
  if (!parsed) {
    kLog.error("Model download configuration {} is not usable: {}", origin, parsed.error());
    return {};
  }
  return std::move(*parsed);
}

}  // namespace

std::optional<std::string> DownloadSources::digest_of(std::string_view file_name) const {
  const auto it = sha256.find(file_name);
  // The parser keeps a name whose digest is empty. Such an entry reads as no digest here, just
  // like a name that is not listed.
  if (it == sha256.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

std::optional<std::uint64_t> DownloadSources::size_of(std::string_view file_name) const {
  const auto it = bytes.find(file_name);
  if (it == bytes.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> DownloadSources::server_model_url(std::string_view file_name) const {
  if (download_server.empty()) return std::nullopt;
  return fmt::format("{}/models/whisper/{}", download_server, file_name);
}

std::optional<std::string> DownloadSources::hub_model_url(std::string_view file_name) const {
  // The path needs all three parts; an empty one would give an address with a missing segment.
  if (hub_address.empty() || hub_owner.empty() || hub_commit.empty()) return std::nullopt;
  return fmt::format("{}/{}/whisper.cpp/resolve/{}/{}", hub_address, hub_owner, hub_commit, file_name);
}

std::optional<std::string> DownloadSources::speaker_label_package_url() const {
  if (download_server.empty()) return std::nullopt;
  return fmt::format("{}/models/pyannote-sidecar-v2.tgz", download_server);
}

std::expected<DownloadSources, std::string> parse_download_sources(std::string_view json_text) {
  // With exceptions switched off, malformed JSON comes back as a discarded value, so that has to
  // be tested before anything is looked up.
  const nlohmann::json document = nlohmann::json::parse(json_text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return std::unexpected("not a JSON object");

  DownloadSources sources;
  auto server = read_address(document, "download_server");
  if (!server) return std::unexpected(server.error());
  sources.download_server = std::move(*server);

  if (const auto hub = document.find("model_hub"); hub != document.end() && !hub->is_null()) {
    if (!hub->is_object()) return std::unexpected("model_hub must be an object");
    auto address = read_address(*hub, "address");
    // read_address names only the key it was given, so the parent's name is put in front to make
    // the message point at the right member.
    if (!address) return std::unexpected("model_hub." + address.error());
    auto owner = read_text(*hub, "owner");
    if (!owner) return std::unexpected("model_hub." + owner.error());
    auto commit = read_text(*hub, "commit");
    if (!commit) return std::unexpected("model_hub." + commit.error());
    // The owner goes into the path of hub_model_url as it is. A slash, a query mark or a dot
    // segment there would change which path the address means.
    if (owner->find_first_of("/?#%\\ ") != std::string::npos || *owner == "." || *owner == "..") {
      return std::unexpected("model_hub.owner must be one path segment");
    }
    if (!commit->empty() && !is_hex(*commit, 40)) {
      return std::unexpected("model_hub.commit must be 40 hexadecimal digits");
    }
    sources.hub_address = std::move(*address);
    sources.hub_owner = std::move(*owner);
    sources.hub_commit = text::ascii_lowercase(*commit);
  }

  if (const auto digests = document.find("sha256"); digests != document.end() && !digests->is_null()) {
    if (!digests->is_object()) return std::unexpected("sha256 must be an object");
    for (const auto& [name, value] : digests->items()) {
      if (!value.is_string()) return std::unexpected(fmt::format("sha256.{} must be a text", name));
      const std::string digest = value.get<std::string>();
      if (!digest.empty() && !is_hex(digest, 64)) {
        return std::unexpected(fmt::format("sha256.{} must be 64 hexadecimal digits", name));
      }
      // Digests are stored in one case so that they can be compared as plain text. An empty digest
      // passes the check above and is stored as well.
      sources.sha256.emplace(name, text::ascii_lowercase(digest));
    }
  }

  if (const auto sizes = document.find("bytes"); sizes != document.end() && !sizes->is_null()) {
    if (!sizes->is_object()) return std::unexpected("bytes must be an object");
    for (const auto& [name, value] : sizes->items()) {
      // nlohmann counts only integers written without sign, fraction or exponent as unsigned, so
      // -1, 1.5 and 1e3 are refused along with 0.
      if (!value.is_number_unsigned() || value.get<std::uint64_t>() == 0) {
        return std::unexpected(fmt::format("bytes.{} must be a whole number above 0", name));
      }
      sources.bytes.emplace(name, value.get<std::uint64_t>());
    }
  }
  return sources;
}

DownloadSources load_download_sources() {
  const ConfigurationText config =
      configuration_text(kCatalogEnvironmentVariable, kCatalogFileName, embed::model_catalog_config());
  if (!config.text) {
    kLog.error("Model download configuration {} cannot be read", config.origin);
    return {};
  }
  return parsed_or_empty(*config.text, config.origin);
}

const DownloadSources& download_sources() {
  // The language runs this initialisation once, even when several threads arrive together. Later
  // changes to the file or the environment variable have no effect until the process starts again.
  static const DownloadSources sources = load_download_sources();
  return sources;
}

}  // namespace ferrowhistle::models

/*
 * Turns the text of a release feed into an update that can be offered, or into a phrase saying why
 * not. The feed's shape is checked first, then the platform's entry is handed to
 * verify_release_manifest, and version, size and digest are copied from the verified manifest. The
 * date, the notes and the address come from the feed itself, outside that signature. Version
 * comparison lives here too and also serves as the syntax check for version texts, in this code
 * and in the manifest's.
 */
#include "services/updates/update_feed.h"

#include <fmt/format.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <vector>

#include "services/updates/update_manifest.h"
#include "services/updates/update_source.h"

namespace ferrowhistle::updates {
namespace {

constexpr std::size_t kMaxVersionParts = 4;

// Splits at the dots after dropping one leading "v": "v1.10.0" gives {1, 10, 0}. An empty piece,
// as in "1..2" or "1.", a suffix such as "1.2-beta", or a fifth part makes the whole text no
// version.
std::optional<std::vector<std::uint64_t>> version_parts(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  std::vector<std::uint64_t> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = std::min(text.find('.', start), text.size());
    const std::string_view piece = text.substr(start, dot - start);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // from_chars stops at the first character that is not a digit, so the end must be compared
    // with the piece's end to refuse "2b". Pieces of ten or more digits are refused, leading zeros
    // included.
    if (piece.empty() || piece.size() > 9 || error != std::errc{} || end != piece.data() + piece.size()) {
      return std::nullopt;
    }
    parts.push_back(value);
    if (parts.size() > kMaxVersionParts) return std::nullopt;
    if (dot == text.size()) return parts;
    start = dot + 1;
  }
}

std::expected<std::string, std::string> required_text(const nlohmann::json& parent, std::string_view key,
                                                      std::string_view where) {
  const auto it = parent.find(key);
  if (it == parent.end() || !it->is_string() || it->get<std::string>().empty()) {
    return std::unexpected(fmt::format("{}{} must be a text", where, key));
  }
  return it->get<std::string>();
}

}  // namespace

std::string_view feed_platform() {
#if defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-x86_64";
#endif
}

std::optional<int> compare_versions(std::string_view left, std::string_view right) {
  auto a = version_parts(left);
  auto b = version_parts(right);
  if (!a || !b) return std::nullopt;
  // Vectors compare part by part and a shorter one that matches so far counts as less. Padding
  // both to four parts makes "1.2" and "1.2.0" equal, as {1, 2, 0, 0}.
  a->resize(kMaxVersionParts, 0);
  b->resize(kMaxVersionParts, 0);
  return *a < *b ? -1 : *a > *b ? 1 : 0;
}

std::expected<platform::AvailableUpdate, std::string> parse_update_feed(std::string_view json_text,
                                                                        std::string_view platform_name,
                                                                        const PublicKey& key) {
  // With exceptions turned off, malformed text gives a discarded value, which is tested before
  // use.
  const nlohmann::json document = nlohmann::json::parse(json_text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return std::unexpected("not a JSON object");
  platform::AvailableUpdate update;
  auto version = required_text(document, "version", "");
  if (!version) return std::unexpected(version.error());
  // Only whether a result exists matters here: the comparison with "0" is empty exactly when the
  // text is not a version.
  if (!compare_versions(*version, "0")) return std::unexpected("version must be dotted whole numbers");
  if (const auto date = document.find("pub_date"); date != document.end() && date->is_string()) {
    update.date = date->get<std::string>();
  }
  if (const auto notes = document.find("notes"); notes != document.end() && notes->is_string()) {
    update.notes = notes->get<std::string>();
  }
  const auto platforms = document.find("platforms");
  if (platforms == document.end() || !platforms->is_object()) return std::unexpected("platforms must be an object");
  const auto entry = platforms->find(std::string(platform_name));
  if (entry == platforms->end() || !entry->is_object()) {
    return std::unexpected(fmt::format("no archive for {}", platform_name));
  }
  const std::string where = fmt::format("platforms.{}.", platform_name);
  // Each pair ties a key to the member it fills, so the first missing or empty text ends the parse
  // with its full path, such as "platforms.linux-x86_64.url".
  for (auto [field, value] : {std::pair{"url", &update.url}, std::pair{"manifest", &update.manifest},
                              std::pair{"signature", &update.signature}}) {
    auto text = required_text(*entry, field, where);
    if (!text) return std::unexpected(text.error());
    *value = std::move(*text);
  }
  auto release = verify_release_manifest(update.manifest, update.signature, key, platform_name);
  if (!release) return std::unexpected(release.error().what);
  // The feed's own words about the version count for nothing, but a feed that contradicts its
  // signed manifest is not one to act on.
  if (compare_versions(*version, release->version) != 0) {
    return std::unexpected(
        fmt::format("it names version {}, but its signed manifest names {}", *version, release->version));
  }
  // The manifest's spelling replaces the feed's: a feed that says "v1.2.0" still yields "1.2.0",
  // because verification drops the prefix.
  update.version = std::move(release->version);
  update.size = release->size;
  update.sha256 = std::move(release->sha256);
  return update;
}

}  // namespace ferrowhistle::updates

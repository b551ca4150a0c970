/*
 * Turns manifest JSON into checked structures and back, and keeps one copy of it on disk. The
 * small readers throw on a wrong type, and parse_with turns that into an error value, so callers
 * of the public parsers get a result to test. Parsing only checks the shape; clean_help_manifest
 * applies the rules on content and has to be run on a parsed manifest before its videos are used.
 * The disk copy is parsed and cleaned again each time it is read.
 */
#include "services/help/help_manifest.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "services/database/private_files.h"
#include "util/json_text.h"
#include "util/trim.h"

namespace ferrowhistle::help {
namespace fs = std::filesystem;
namespace {

using Json = nlohmann::json;

// Thrown only by the readers that run inside parse_with, which catches it; a reader called from
// elsewhere would let it escape.
struct ReadError {
  std::string message;
};

std::string describe_type(const Json& value) {
  if (value.is_null()) return "null";
  if (value.is_boolean()) return "boolean";
  if (value.is_number()) return "number";
  if (value.is_string()) return "string";
  if (value.is_array()) return "sequence";
  return "map";
}

[[noreturn]] void invalid(const Json& value, std::string_view expected) {
  throw ReadError{"invalid type: " + describe_type(value) + ", expected " + std::string(expected)};
}

std::string read_text(const Json& value) {
  if (!value.is_string()) invalid(value, "a string");
  return value.get<std::string>();
}

// A missing key and an explicit null both mean no text, which lets the nulls written by
// help_manifest_json read back as empty optionals. Another type is still an error.
std::optional<std::string> read_optional_text(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return read_text(*it);
}

// Only a missing key gives ["all"]. A null is refused as a wrong type, and an empty list is
// returned empty, to be filled by clean_help_manifest.
std::vector<std::string> read_text_list(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return {"all"};
  if (!it->is_array()) invalid(*it, "a sequence");
  std::vector<std::string> list;
  for (const Json& item : *it) list.push_back(read_text(item));
  return list;
}

std::string required_text(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) throw ReadError{std::string("missing field `") + key + "`"};
  return read_text(*it);
}

HelpVideo read_video(const Json& value) {
  if (!value.is_object()) invalid(value, "struct HelpVideo");
  HelpVideo video;
  video.id = required_text(value, "id");
  video.title = required_text(value, "title");
  // A missing duration keeps the default of 0, but a null one is refused, unlike a null poster or
  // updated.
  if (const auto it = value.find("duration"); it != value.end()) {
    if (!it->is_number()) invalid(*it, "f64");
    video.duration = it->get<double>();
  }
  video.editions = read_text_list(value, "editions");
  video.platforms = read_text_list(value, "platforms");
  video.poster = read_optional_text(value, "poster");
  video.updated = read_optional_text(value, "updated");
  return video;
}

HelpManifest read_manifest(const Json& value) {
  if (!value.is_object()) invalid(value, "struct HelpManifest");
  HelpManifest manifest;
  if (const auto it = value.find("version"); it != value.end()) {
    // The JSON parser stores whole numbers without a minus sign as unsigned, so 3 passes while -3
    // and 3.0 are refused.
    if (!it->is_number_unsigned()) invalid(*it, "u64");
    manifest.version = it->get<std::uint64_t>();
  }
  manifest.updated = read_optional_text(value, "updated");
  if (const auto it = value.find("videos"); it != value.end()) {
    if (!it->is_array()) invalid(*it, "a sequence");
    // One unreadable video fails the whole manifest here, while a readable one with a bad id or
    // title is merely dropped later by clean_help_manifest.
    for (const Json& video : *it) manifest.videos.push_back(read_video(video));
  }
  return manifest;
}

// Runs a reader over the parsed text; the result type follows from what the reader returns. The
// second catch covers errors raised by the JSON library itself, so they too come back as a
// message.
template <class Read>
auto parse_with(std::string_view text, Read read) -> std::expected<decltype(read(Json())), std::string> {
  auto document = json_text::parse_document(text);
  if (!document) return std::unexpected(document.error());
  try {
    return read(document->value);
  } catch (const ReadError& error) {
    return std::unexpected(error.message);
  } catch (const Json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace

bool is_valid_video_id(std::string_view id) {
  // The empty test must come first, since front() and back() need at least one character.
  // "intro-2" passes; "-intro" and "a--b" do not.
  if (id.empty() || id.size() > 64 || id.front() == '-' || id.back() == '-') return false;
  if (id.find("--") != std::string_view::npos) return false;
  for (const char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

std::expected<HelpManifest, std::string> parse_help_manifest(std::string_view text) {
  return parse_with(text, read_manifest);
}

std::expected<CachedManifest, std::string> parse_cached_manifest(std::string_view text) {
  return parse_with(text, [](const Json& value) {
    if (!value.is_object()) invalid(value, "struct CachedManifest");
    CachedManifest cached;
    cached.fetched_at = required_text(value, "fetchedAt");
    const auto manifest = value.find("manifest");
    if (manifest == value.end()) throw ReadError{"missing field `manifest`"};
    cached.manifest = read_manifest(*manifest);
    return cached;
  });
}

// Takes the manifest by value so that the kept videos can be moved, in their original order. The
// title is trimmed only for the test and is kept as it was sent.
HelpManifest clean_help_manifest(HelpManifest manifest) {
  std::vector<HelpVideo> kept;
  for (HelpVideo& video : manifest.videos) {
    if (!is_valid_video_id(video.id) || text::trim_white_space(video.title).empty()) continue;
    if (!std::isfinite(video.duration) || video.duration < 0) video.duration = 0;
    if (video.editions.empty()) video.editions = {"all"};
    if (video.platforms.empty()) video.platforms = {"all"};
    kept.push_back(std::move(video));
  }
  manifest.videos = std::move(kept);
  return manifest;
}

nlohmann::ordered_json help_manifest_json(const HelpManifest& manifest) {
  nlohmann::ordered_json videos = nlohmann::ordered_json::array();
  for (const HelpVideo& video : manifest.videos) {
    // These keys must stay the ones read_video looks up, because the same JSON is written to the
    // cache and read back from it.
    videos.push_back({{"id", video.id},
                      {"title", video.title},
                      {"duration", video.duration},
                      {"editions", video.editions},
                      {"platforms", video.platforms},
                      {"poster", optional_json(video.poster)},
                      {"updated", optional_json(video.updated)}});
  }
  return {{"version", manifest.version}, {"updated", optional_json(manifest.updated)}, {"videos", videos}};
}

std::string cached_manifest_text(const CachedManifest& cached) {
  return json_text::dump({{"fetchedAt", cached.fetched_at}, {"manifest", help_manifest_json(cached.manifest)}});
}

fs::path help_cache_file(const fs::path& app_data_folder) {
  return app_data_folder / kHelpCacheFolder / kHelpCacheFile;
}

std::expected<void, std::string> write_cached_manifest(const fs::path& cache_file, const CachedManifest& cached) {
  if (auto folder = database::create_private_folder(cache_file.parent_path()); !folder) return folder;
  // The temporary file lies in the same folder as the target, so the rename stays within one file
  // system and can replace the old file in one step.
  const fs::path temp = cache_file.parent_path() / kHelpCacheTempFile;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << cached_manifest_text(cached);
    // Flushing before the test brings out errors of buffered writes; a failed open shows up in the
    // same test. The block then closes the file before it is renamed, and on failure the old cache
    // file is left untouched.
    out.flush();
    if (!out) return std::unexpected("could not write " + temp.string());
  }
  std::error_code error;
  fs::rename(temp, cache_file, error);
  if (error) return std::unexpected(error.message());
  return {};
}

std::optional<CachedManifest> read_cached_manifest(const fs::path& cache_file) {
  std::ifstream in(cache_file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  auto cached = parse_cached_manifest(text.str());
  // A copy that can't be parsed counts the same as no copy, so the caller has a single case to
  // handle.
  if (!cached) return std::nullopt;
  cached->manifest = clean_help_manifest(std::move(cached->manifest));
  return std::move(*cached);
}

}  // namespace ferrowhistle::help

#pragma once
// The list of help videos that the downloads server offers, and its copy on disk that keeps the
// list available without a network.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::help {

// The text, or null when there is none.
inline nlohmann::ordered_json optional_json(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

struct HelpVideo {
  std::string id;
  std::string title;
  double duration = 0.0;  // seconds
  std::vector<std::string> editions{"all"};
  std::vector<std::string> platforms{"all"};
  std::optional<std::string> poster;
  std::optional<std::string> updated;
};

struct HelpManifest {
  std::uint64_t version = 0;
  std::optional<std::string> updated;
  std::vector<HelpVideo> videos;
};

struct CachedManifest {
  std::string fetched_at;  // RFC 3339, UTC
  HelpManifest manifest;
};

inline constexpr std::string_view kHelpCacheFolder = "helpcell";
inline constexpr std::string_view kHelpCacheFile = "manifest.json";
inline constexpr std::string_view kHelpCacheTempFile = "manifest.json.tmp";

// 1 to 64 bytes of a-z, 0-9 and "-", not starting or ending with "-" and without "--".
bool is_valid_video_id(std::string_view id);

// Reads a manifest document; every field has a default except each video's id and title. The
// error is the reader's message ("missing field `id`", a syntax error with its place).
std::expected<HelpManifest, std::string> parse_help_manifest(std::string_view text);
std::expected<CachedManifest, std::string> parse_cached_manifest(std::string_view text);

// Drops videos with a bad id or a blank title; a negative or non-finite duration becomes 0 and
// empty edition or platform lists become ["all"].
HelpManifest clean_help_manifest(HelpManifest manifest);

nlohmann::ordered_json help_manifest_json(const HelpManifest& manifest);
// {"fetchedAt":…,"manifest":…} as compact JSON text.
std::string cached_manifest_text(const CachedManifest& cached);

// <app data>/helpcell/manifest.json.
std::filesystem::path help_cache_file(const std::filesystem::path& app_data_folder);
// Writes through manifest.json.tmp and a rename, so a reader sees the old or the new file whole.
std::expected<void, std::string> write_cached_manifest(const std::filesystem::path& cache_file,
                                                       const CachedManifest& cached);
std::optional<CachedManifest> read_cached_manifest(const std::filesystem::path& cache_file);

}  // namespace ferrowhistle::help

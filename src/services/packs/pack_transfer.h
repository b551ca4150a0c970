#pragma once
// The page's pack exchange: preview a file (what would be added, what clashes, its digest), import
// the previewed file, and export the user's own sets and shortcuts as a pack file.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shell.h"
#include "services/app_state/app_state.h"
#include "services/packs/pack_analysis.h"

namespace ferrowhistle::global_expander {
class GlobalExpander;
}

namespace ferrowhistle::packs {

inline constexpr std::size_t kMaxListedClashes = 300;
inline constexpr std::size_t kSampleTerms = 40;
inline constexpr std::size_t kExpansionStartChars = 80;

// The preview answer, members in the page's order.
std::expected<nlohmann::ordered_json, std::string> preview_pack(const DatabaseSlot& db_slot,
                                                                const std::filesystem::path& path);

// Imports the file when its SHA-256 (lower-case hex) is still hash; the import answer.
std::expected<nlohmann::ordered_json, std::string> import_pack(const DatabaseSlot& db_slot,
                                                               const EngineSlot& engine_slot, platform::Shell& shell,
                                                               global_expander::GlobalExpander& expander,
                                                               const std::filesystem::path& path, std::string_view hash,
                                                               bool switch_on);

struct ExportRequest {
  std::filesystem::path path;
  std::string name;
  std::vector<std::string> sets;
  bool include_unsorted = false;
  std::vector<std::string> shortcut_ids;
};

struct ExportCounts {
  std::uint64_t sets = 0;
  std::uint64_t terms = 0;
  std::uint64_t shortcuts = 0;
};

// Writes the pack to a fresh file beside the destination and renames it into place, so a failed
// write leaves an existing file whole. allowed_folders as for the library's exports.
std::expected<ExportCounts, std::string> export_pack(const DatabaseSlot& db_slot, const ExportRequest& request,
                                                     std::span<const std::filesystem::path> allowed_folders);

}  // namespace ferrowhistle::packs

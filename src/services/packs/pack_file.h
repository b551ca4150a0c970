#pragma once
// The team pack file (.fwpack): one JSON document carrying vocabulary sets with their terms and
// text shortcuts between installations. Reading, building and writing are pure: bytes or records
// in, records, bytes or one sentence for the user out.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/database/records.h"
#include "util/number_text.h"

namespace ferrowhistle::packs {

inline constexpr std::string_view kPackFormat = "ferrowhistle-pack";
inline constexpr std::uint64_t kPackVersion = 1;
inline constexpr std::size_t kMaxPackBytes = 2'097'152;
inline constexpr std::size_t kMaxPackSets = 50;
inline constexpr std::size_t kMaxPackTerms = 20'000;
inline constexpr std::size_t kMaxPackShortcuts = 2000;
inline constexpr std::size_t kMaxPackCommands = 500;
inline constexpr std::size_t kMaxPackNameChars = 60;

struct PackTerm {
  std::string term;
  std::vector<std::string> alternatives;
  std::string category = "general";
  bool use_in_prompt = true;

  friend bool operator==(const PackTerm&, const PackTerm&) = default;
};

struct PackSet {
  std::string name;
  std::vector<PackTerm> terms;

  friend bool operator==(const PackSet&, const PackSet&) = default;
};

struct PackShortcut {
  std::string trigger;
  std::string expansion;
  std::string category = "general";
  bool case_sensitive = true;
  std::string spoken_name;

  friend bool operator==(const PackShortcut&, const PackShortcut&) = default;
};

struct PackFile {
  std::string format{kPackFormat};
  std::uint64_t version = kPackVersion;
  std::string id;
  std::string name;
  std::string edition;
  std::string created_at;
  std::vector<PackSet> sets;
  std::vector<PackShortcut> shortcuts;
  std::size_t command_count = 0;  // voice commands are only counted, never carried further

  friend bool operator==(const PackFile&, const PackFile&) = default;
};

using PackResult = std::expected<PackFile, std::string>;

// Checks size, JSON, format, version, records, name and limits, in that order; replaces an
// unusable id by the first 32 hex digits of the bytes' SHA-256 and keeps only known editions.
PackResult parse_pack(std::string_view bytes);

// A new pack (random id, created now) of the sets that have terms, in order, and the shortcuts.
PackResult build_pack_file(std::string_view name, std::string_view edition,
                           const std::vector<std::pair<std::string, std::vector<database::DictionaryTerm>>>& sets,
                           const std::vector<database::ExpanderSnippet>& shortcuts);

// The file bytes, two-space indented, keys in record order; refused when they would not read back.
std::expected<std::string, std::string> write_pack_json(const PackFile& pack);

// White-space runs collapsed to one space; empty, over 60 characters or control characters refused.
std::expected<std::string, std::string> validate_pack_name(std::string_view name);

// One of general, names, technical, healthcare ("medical" too), legal, finance, insurance.
std::string normalize_pack_category(std::string_view category);

// 1 to 64 ASCII letters, digits or hyphens.
bool is_valid_pack_id(std::string_view id);

using text::group_thousands;

}  // namespace ferrowhistle::packs

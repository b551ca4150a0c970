#pragma once
// What importing a pack would do on this device: the file opened with its checks, the user's own
// vocabulary as keys, and the pack walked in file order into accepted items and clashes. Preview
// and import share these so that both apply the same rules to the same data.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "services/database/database.h"
#include "services/database/records.h"
#include "services/packs/pack_file.h"

namespace ferrowhistle::packs {

inline constexpr std::size_t kMaxCleanTextChars = 120;
inline constexpr std::size_t kMaxConsideredAlternatives = 20;
inline constexpr std::size_t kMaxTriggerChars = 40;
inline constexpr std::size_t kMaxExpansionChars = 20'000;

struct OpenedPack {
  std::string bytes;
  PackFile pack;
};

// Extension json or fwpack, a regular file within the size limit, read with a cap and parsed.
std::expected<OpenedPack, std::string> open_pack_file(const std::filesystem::path& path);

// White-space runs collapsed to one space; nothing when empty, over 120 characters or holding a
// control character.
std::optional<std::string> clean_pack_text(std::string_view text);

// The full Unicode lower-case form set names and triggers are compared by; terms and their
// alternatives are compared by dictionary::term_key.
std::string text_key(std::string_view text);

struct LocalVocabulary {
  std::unordered_set<std::string> term_keys;
  std::unordered_map<std::string, std::string> alternative_terms;  // alternative's term_key -> term
  std::unordered_set<std::string> set_name_keys;
  std::unordered_set<std::string> trigger_keys;
  std::unordered_map<std::string, std::string> spoken_name_triggers;  // normalised name -> trigger
};

// The user's vocabulary without what the earlier import of this pack (previous) brought.
database::Result<LocalVocabulary> snapshot_local_vocabulary(database::Database& db,
                                                            const std::optional<database::PackSummary>& previous);

struct PackClash {
  std::string kind;  // "term" or "shortcut"
  std::string item;
  std::string reason;

  friend bool operator==(const PackClash&, const PackClash&) = default;
};

struct AnalysedSet {
  std::string pack_name;
  std::string local_name;
  std::vector<PackTerm> terms;
};

struct PackAnalysis {
  std::vector<AnalysedSet> sets;
  std::vector<PackShortcut> shortcuts;
  std::vector<PackClash> clashes;
  std::uint64_t invalid = 0;
  std::uint64_t commands_skipped = 0;
};

PackAnalysis analyse_pack_clashes(const PackFile& pack, const LocalVocabulary& local);

}  // namespace ferrowhistle::packs

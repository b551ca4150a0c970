#pragma once
// Alternatives that earlier preloaded dictionaries shipped and later withdrew. Rows stored by
// then (above all rows the user edited, which seeding never refreshes) may still carry them; they
// must never be used as corrections. The table is compiled into the program: one JSON object whose
// members are edition categories, each an array of {"term", "alternatives"} records.
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace ferrowhistle::dictionary {

// Stable id of a retired record's term in the edition -> its retired alternatives, lower-cased.
using RetiredMap = std::unordered_map<std::string, std::unordered_set<std::string>>;

// The retired map of one edition from a table text: empty when the edition has no member or the
// text does not parse (the table is part of the program, so nothing is reported). Records of one
// id merge.
RetiredMap read_retired_corrections(std::string_view table_text, std::string_view edition);

// read_retired_corrections of the embedded table; parses the whole table on every call.
RetiredMap load_retired_corrections(std::string_view edition);

// The retired alternatives of a stable preloaded id, from every edition, or nullptr. The map is
// built on the first lookup (concurrent first users wait for it) and read-only afterwards.
const std::unordered_set<std::string>* retired_alternatives_of(std::string_view stable_id);

}  // namespace ferrowhistle::dictionary

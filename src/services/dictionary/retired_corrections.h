#pragma once
// Alternatives that earlier preloaded dictionaries shipped and later withdrew. Rows stored by
// then (above all rows the user edited, which seeding never refreshes) may still carry them; they
// must never be used as corrections. The table is compiled into the program: one JSON object whose
// members are edition categories, each an array of {"term", "alternatives"} records.
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "util/text_pairs.h"

namespace ferrowhistle::dictionary {

// One record of the table, with the edition member it stands in.
struct RetiredRecord {
  std::string edition;
  std::string term;
  std::vector<std::string> alternatives;

  friend bool operator==(const RetiredRecord&, const RetiredRecord&) = default;
};

// Every record of a table text in table order, or the reader's message. A record of any other
// shape (a missing or repeated member, a wrong type) fails the whole text.
std::expected<std::vector<RetiredRecord>, std::string> parse_retired_table(std::string_view table_text);

// Stable id of a retired record's term in the edition -> its retired alternatives, lower-cased.
using RetiredMap = std::unordered_map<std::string, std::unordered_set<std::string>>;

// The retired map of one edition from a table text: empty when the edition has no member or the
// text does not parse (then an error is logged). Records of one id merge.
RetiredMap read_retired_corrections(std::string_view table_text, std::string_view edition);

// read_retired_corrections of the embedded table (parsed once per process).
RetiredMap load_retired_corrections(std::string_view edition);

// The retired alternatives of a stable preloaded id, from every edition, or nullptr. The map is
// built on the first lookup (concurrent first users wait for it) and read-only afterwards.
const std::unordered_set<std::string>* retired_alternatives_of(std::string_view stable_id);

// (lower-cased alternative, term as stored) of every record of every edition of a table text;
// empty when the text does not parse (then an error is logged).
text::TextPairSet read_retired_pairs(std::string_view table_text);

// Whether (lower-cased alternative, term) was retired in any edition of the embedded table. The
// set is built on the first test and shared read-only afterwards. The term is compared exactly.
bool is_retired_pair(std::string_view lower_alternative, std::string_view term);

}  // namespace ferrowhistle::dictionary

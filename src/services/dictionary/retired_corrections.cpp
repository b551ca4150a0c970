/*
 * Parses the table text into flat records, then folds them into two lookup shapes: a map from
 * stable id to alternatives for one edition, and a set of (alternative, term) pairs across
 * editions. The read functions parse the caller's text on each call, while the load and lookup
 * functions share one parse of the embedded table, held in function-local statics. Where the text
 * does not parse, these functions go on with no records, so a lookup then finds nothing retired.
 */
#include "services/dictionary/retired_corrections.h"

#include "core/log.h"
#include "embed/retired_corrections.h"
#include "services/database/json_fields.h"
#include "services/dictionary/stable_ids.h"
#include "util/edition.h"
#include "util/json_text.h"
#include "util/text_case.h"

namespace ferrowhistle::dictionary {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::dictionary"};

using namespace database::json_fields;

FieldResult<RetiredRecord> read_retired(const nlohmann::json& value, const std::vector<std::string>& repeated) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct Retired"));
  // The parsed object holds one value per key, so a repeated member shows only in the list that
  // the parse collected separately.
  if (auto unique = check_duplicates(repeated, {"term", "alternatives"}); !unique)
    return std::unexpected(unique.error());
  RetiredRecord record;
  if (auto read = required_member(value, "term", record.term, as_string); !read) return std::unexpected(read.error());
  if (auto read = required_member(value, "alternatives", record.alternatives, as_string_list); !read) {
    return std::unexpected(read.error());
  }
  return record;
}

// The table is part of the program: a text that does not read is a build fault, never the user's.
std::vector<RetiredRecord> records_or_logged(std::string_view table_text) {
  auto records = parse_retired_table(table_text);
  if (records) return std::move(*records);
  kLog.error("The built-in table of retired dictionary alternatives does not parse: {}", records.error());
  return {};
}

RetiredMap edition_map(const std::vector<RetiredRecord>& records, std::string_view edition) {
  RetiredMap map;
  for (const RetiredRecord& record : records) {
    if (record.edition != edition) continue;
    // Creates the entry or reuses it, which is how records of one term merge. A record without
    // alternatives still leaves its id in the map, with an empty set.
    auto& alternatives = map[stable_dictionary_id(record.term, edition)];
    for (const std::string& alternative : record.alternatives) alternatives.insert(text::lowercase_full(alternative));
  }
  return map;
}

// Editions mix: the edition is not part of a pair.
text::TextPairSet pairs_of(const std::vector<RetiredRecord>& records) {
  text::TextPairSet pairs;
  for (const RetiredRecord& record : records) {
    for (const std::string& alternative : record.alternatives) {
      // Only the alternative is folded; the term keeps its case, so a lookup has to pass the term
      // exactly as the table spells it.
      pairs.emplace(text::lowercase_full(alternative), record.term);
    }
  }
  return pairs;
}

const std::vector<RetiredRecord>& embedded_records() {
  static const std::vector<RetiredRecord> records = records_or_logged(embed::retired_corrections());
  return records;
}

}  // namespace

std::expected<std::vector<RetiredRecord>, std::string> parse_retired_table(std::string_view table_text) {
  auto document = json_text::parse_document(table_text);
  if (!document) return std::unexpected(document.error());
  if (!document->value.is_object()) return std::unexpected(invalid_type(document->value, "a map"));
  std::vector<RetiredRecord> all;
  for (const auto& [member, records] : document->value.items()) {
    if (!records.is_array()) return std::unexpected(invalid_type(records, "a sequence"));
    // Repeated members are looked up by JSON pointer: the second record of a member "x" is at
    // "/x/1". The name goes through pointer_token because a raw slash in it would read as one more
    // path level.
    const std::string pointer = "/" + json_text::pointer_token(member);
    for (std::size_t i = 0; i < records.size(); ++i) {
      auto record = read_retired(records[i], document->duplicates_at(pointer + "/" + std::to_string(i)));
      if (!record) return std::unexpected(record.error());
      // The edition is the name of the enclosing member, which read_retired does not see.
      record->edition = member;
      all.push_back(std::move(*record));
    }
  }
  return all;
}

RetiredMap read_retired_corrections(std::string_view table_text, std::string_view edition) {
  return edition_map(records_or_logged(table_text), edition);
}

RetiredMap load_retired_corrections(std::string_view edition) { return edition_map(embedded_records(), edition); }

const std::unordered_set<std::string>* retired_alternatives_of(std::string_view stable_id) {
  // Keys carry their edition as prefix, so the editions' maps cannot collide.
  static const RetiredMap retired = [] {
    RetiredMap all;
    // A table member outside kDictionaryEditions is parsed and counts in the pair set, but gets no
    // entries in this map.
    for (std::string_view edition : edition::kDictionaryEditions) {
      for (auto& [id, alternatives] : load_retired_corrections(edition)) all[id] = std::move(alternatives);
    }
    return all;
  }();
  const auto it = retired.find(std::string(stable_id));
  // The pointer leads into the static map, so it stays valid after the call returns.
  return it == retired.end() ? nullptr : &it->second;
}

text::TextPairSet read_retired_pairs(std::string_view table_text) { return pairs_of(records_or_logged(table_text)); }

bool is_retired_pair(std::string_view lower_alternative, std::string_view term) {
  static const text::TextPairSet pairs = pairs_of(embedded_records());
  return pairs.contains(text::TextPairView(lower_alternative, term));
}

}  // namespace ferrowhistle::dictionary

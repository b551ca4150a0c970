#include "services/dictionary/retired_corrections.h"

#include "embed/retired_corrections.h"
#include "services/database/json_fields.h"
#include "services/dictionary/stable_ids.h"
#include "util/edition.h"
#include "util/json_text.h"
#include "util/text_case.h"

namespace ferrowhistle::dictionary {
namespace {

using namespace database::json_fields;

struct Retired {
  std::string term;
  std::vector<std::string> alternatives;
};

FieldResult<Retired> read_retired(const nlohmann::json& value, const std::vector<std::string>& repeated) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct Retired"));
  if (auto unique = check_duplicates(repeated, {"term", "alternatives"}); !unique)
    return std::unexpected(unique.error());
  Retired record;
  if (auto read = required_member(value, "term", record.term, as_string); !read) return std::unexpected(read.error());
  if (auto read = required_member(value, "alternatives", record.alternatives, as_string_list); !read) {
    return std::unexpected(read.error());
  }
  return record;
}

// The records of one edition; a malformed table (anywhere, not only in this member) gives none.
std::vector<Retired> read_edition_records(std::string_view table_text, std::string_view edition) {
  auto document = json_text::parse_document(table_text);
  if (!document || !document->value.is_object()) return {};
  std::vector<Retired> wanted;
  for (const auto& [member, records] : document->value.items()) {
    if (!records.is_array()) return {};
    const std::string pointer = "/" + json_text::pointer_token(member);
    for (std::size_t i = 0; i < records.size(); ++i) {
      auto record = read_retired(records[i], document->duplicates_at(pointer + "/" + std::to_string(i)));
      if (!record) return {};
      if (member == edition) wanted.push_back(std::move(*record));
    }
  }
  return wanted;
}

}  // namespace

RetiredMap read_retired_corrections(std::string_view table_text, std::string_view edition) {
  RetiredMap map;
  for (const Retired& record : read_edition_records(table_text, edition)) {
    auto& alternatives = map[stable_dictionary_id(record.term, edition)];
    for (const std::string& alternative : record.alternatives) alternatives.insert(text::lowercase_full(alternative));
  }
  return map;
}

RetiredMap load_retired_corrections(std::string_view edition) {
  return read_retired_corrections(embed::retired_corrections(), edition);
}

const std::unordered_set<std::string>* retired_alternatives_of(std::string_view stable_id) {
  // Keys carry their edition as prefix, so the editions' maps cannot collide.
  static const RetiredMap retired = [] {
    RetiredMap all;
    for (std::string_view edition : edition::kDictionaryEditions) {
      for (auto& [id, alternatives] : load_retired_corrections(edition)) all[id] = std::move(alternatives);
    }
    return all;
  }();
  const auto it = retired.find(std::string(stable_id));
  return it == retired.end() ? nullptr : &it->second;
}

}  // namespace ferrowhistle::dictionary

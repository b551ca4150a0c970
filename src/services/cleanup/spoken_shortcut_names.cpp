/*
 * Reduces shortcut names to plain lowercase words, and collects them in that form from the stored
 * snippets.
 */
#include "services/cleanup/spoken_shortcut_names.h"

#include "services/database/list_queries.h"
#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {

std::string normalize_spoken_name(std::string_view name) {
  std::string out;
  bool leading = true;
  std::size_t pos = 0;
  while (pos < name.size()) {
    if (!utf8::char_at_is(name, pos, text::is_alphanumeric)) {
      pos = utf8::char_at(name, pos).end();
      continue;
    }
    const std::size_t end = utf8::skip_forward(name, pos, text::is_alphanumeric);
    std::string word = text::lowercase_full(name.substr(pos, end - pos));
    pos = end;
    // `leading` stays true after a dropped word, so "insert insert date" gives "date", while "date
    // insert" keeps both words.
    if (leading && word == "insert") continue;
    leading = false;
    if (!out.empty()) out.push_back(' ');
    out += word;
  }
  return out;
}

database::Result<std::vector<std::string>> spoken_shortcut_names(database::Database& db) {
  auto snippets = database::list_expander_snippets(db);
  // A failed query is handed on as the error, so an empty list means that no snippet had a usable
  // name.
  if (!snippets) return std::unexpected(std::move(snippets.error()));
  std::vector<std::string> names;
  for (const database::ExpanderSnippet& snippet : *snippets) {
    std::string name = normalize_spoken_name(snippet.spoken_name);
    // Names that normalise alike are not merged; each stays in the list, in query order.
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace ferrowhistle::cleanup

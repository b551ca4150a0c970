#include "services/cleanup/term_set.h"

#include <vector>

#include "services/database/database.h"
#include "services/whisper/prompt_term_queries.h"
#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {

using database::DictionaryTerm;

vocabulary::WordSet build_dictionary_term_set(std::span<const DictionaryTerm> terms) {
  vocabulary::WordSet set;
  for (const DictionaryTerm& term : terms) {
    const std::string_view text = term.term;
    std::size_t pos = 0;
    while (pos < text.size()) {
      const utf8::CharAt c = utf8::char_at(text, pos);
      if (!text::is_alphanumeric(c.ch) && c.ch != U'\'') {
        pos = c.end();
        continue;
      }
      const std::size_t start = pos;
      pos = utf8::skip_forward(text, pos, [](char32_t ch) { return text::is_alphanumeric(ch) || ch == U'\''; });
      set.insert(text::lowercase_full(text.substr(start, pos - start)));
    }
  }
  return set;
}

vocabulary::WordSet load_dictionary_term_set(const DatabaseSlot& slot) {
  std::vector<DictionaryTerm> terms;
  {
    auto db = slot->lock();
    if (!*db) return {};
    auto own = whisper::load_prompt_terms(**db);
    if (!own) return {};
    terms = std::move(*own);
  }
  return build_dictionary_term_set(terms);
}

}  // namespace ferrowhistle::cleanup

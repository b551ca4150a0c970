#include "services/library/substring_search.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>

#include "util/text_case.h"
#include "util/utf8.h"

namespace ferrowhistle::library {
namespace {

bool separates_words(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Each character on its own, so that a term and the text it is found in fold alike.
std::string folded(std::string_view text) { return text::lowercase_each_char(text); }

// The words and quoted texts, stars after them dropped.
std::vector<std::string> typed_terms(std::string_view text) {
  std::vector<std::string> terms;
  std::size_t i = 0;
  while (i < text.size()) {
    if (separates_words(text[i]) || text[i] == '*') {
      ++i;
      continue;
    }
    if (text[i] == '"') {
      const std::size_t closing = text.find('"', i + 1);
      if (closing != std::string_view::npos) {
        terms.emplace_back(text.substr(i + 1, closing - i - 1));
        i = closing + 1;
        continue;
      }
      // A lone quote is an ordinary character of its word.
    }
    std::size_t end = i;
    while (end < text.size() && !separates_words(text[end])) ++end;
    std::string_view word = text.substr(i, end - i);
    i = end;
    while (!word.empty() && word.back() == '*') word.remove_suffix(1);
    terms.emplace_back(word);
  }
  return terms;
}

}  // namespace

SubstringSearch substring_search(std::string_view text) {
  std::vector<std::string> terms;
  for (std::string& term : typed_terms(text)) {
    // The index reads its query up to a NUL.
    std::replace(term.begin(), term.end(), '\0', ' ');
    if (!term.empty()) terms.push_back(folded(term));
  }
  // Longest first, so that a term found inside a kept one is dropped.
  std::stable_sort(terms.begin(), terms.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  SubstringSearch search;
  std::vector<std::string> kept;
  for (std::string& term : terms) {
    if (std::any_of(kept.begin(), kept.end(), [&](const std::string& k) { return k.find(term) != std::string::npos; }))
      continue;
    kept.push_back(term);
    (utf8::scalar_count(term) >= 3 ? search.indexed : search.short_terms).push_back(std::move(term));
  }
  return search;
}

namespace {

// Each term as one quoted string (inner quotes doubled), joined by blanks: all of them must occur.
std::string quoted_terms(const std::vector<std::string>& terms) {
  std::string query;
  for (const std::string& term : terms) {
    if (!query.empty()) query.push_back(' ');
    query.push_back('"');
    for (char c : term) {
      if (c == '"') query.push_back('"');
      query.push_back(c);
    }
    query.push_back('"');
  }
  return query;
}

}  // namespace

std::string SubstringSearch::index_query() const { return quoted_terms(indexed); }

std::string SubstringSearch::short_query() const { return quoted_terms(short_terms); }

namespace {

// Whether ASCII text holds a folded term; text of ASCII alone folds to ASCII alone, so the term is
// compared letter by letter instead of folding the text first.
bool ascii_text_holds(std::string_view text, std::string_view term) {
  const auto found = std::search(text.begin(), text.end(), term.begin(), term.end(),
                                 [](char a, char b) { return text::ascii_lower(a) == b; });
  return found != text.end() || term.empty();
}

bool holds_every_term(std::string_view text, const std::vector<std::string>& terms) {
  if (terms.empty()) return true;
  if (utf8::is_ascii(text)) {
    return std::all_of(terms.begin(), terms.end(),
                       [&](const std::string& term) { return ascii_text_holds(text, term); });
  }
  const std::string haystack = folded(text);
  return std::all_of(terms.begin(), terms.end(),
                     [&](const std::string& term) { return haystack.find(term) != std::string::npos; });
}

}  // namespace

bool SubstringSearch::holds_short_terms(std::string_view text) const { return holds_every_term(text, short_terms); }

bool SubstringSearch::holds_indexed_terms(std::string_view text) const { return holds_every_term(text, indexed); }

namespace {

// fw_holds_term(text, term): whether the text, read as the Library reads a damaged row (a
// number in digits, anything else that is not valid text as nothing), holds the folded term.
void holds_term_function(sqlite3_context* context, int, sqlite3_value** arguments) {
  const std::string_view term(reinterpret_cast<const char*>(sqlite3_value_text(arguments[1])),
                              static_cast<std::size_t>(sqlite3_value_bytes(arguments[1])));
  std::string number;
  std::string_view text;
  switch (sqlite3_value_type(arguments[0])) {
    case SQLITE_TEXT:
      text = std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(arguments[0])),
                              static_cast<std::size_t>(sqlite3_value_bytes(arguments[0])));
      if (!utf8::is_valid(text)) text = {};
      break;
    case SQLITE_INTEGER:
      number = std::to_string(sqlite3_value_int64(arguments[0]));
      text = number;
      break;
    case SQLITE_FLOAT:
      number = fmt::format("{}", sqlite3_value_double(arguments[0]));
      text = number;
      break;
    default:
      break;
  }
  const bool holds = utf8::is_ascii(text) ? ascii_text_holds(text, term) : folded(text).find(term) != std::string::npos;
  sqlite3_result_int(context, holds ? 1 : 0);
}

}  // namespace

database::Status register_term_check(database::Database& db) {
  if (sqlite3_create_function_v2(db.handle(), "fw_holds_term", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 holds_term_function, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return std::unexpected(db.last_failure(database::DatabaseErrorKind::Query));
  }
  return {};
}

}  // namespace ferrowhistle::library

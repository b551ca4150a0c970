/*
 * Turns spoken names into comparable keys and uses them to keep two shortcuts from answering to
 * one name. The cleaning and both clash checks rest on normalize_spoken_name, so "empty" and
 * "equal" mean the same everywhere. A write of many rows can load one index with
 * query_spoken_names and run each row through spoken_name_taken, which keeps it current; a single
 * write uses check_spoken_name_clash, which reads the table afresh. Neither check stores anything,
 * so the caller must keep the database to itself until the row is written.
 */
#include "services/expander/spoken_names.h"

#include <fmt/format.h>

#include "services/database/list_queries.h"
#include "util/text_case.h"
#include "util/time_text.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/uuid.h"
#include "util/words.h"

namespace ferrowhistle::expander {
namespace {

constexpr std::string_view kInsert = "insert";

bool is_not_alphanumeric(char32_t c) { return !text::is_alphanumeric(c); }

// UTF-8 continuation bytes have the top bits 10; a byte with other top bits begins a character.
bool starts_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

}  // namespace

std::vector<std::string> spoken_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Trailing punctuation takes pos to the end of the text here, leaving an empty run that must
    // not become a word. "Follow-up, 2" gives "follow", "up" and "2".
    pos = utf8::skip_forward(text, pos, is_not_alphanumeric);
    const std::size_t end = utf8::skip_forward(text, pos, text::is_alphanumeric);
    if (end > pos) words.push_back(text::lowercase_full(text.substr(pos, end - pos)));
    pos = end;
  }
  return words;
}

std::string normalize_spoken_name(std::string_view text) {
  const std::vector<std::string> words = spoken_words(text);
  std::size_t first = 0;
  while (first < words.size() && words[first] == kInsert) ++first;
  // "Insert insert My-Sig" gives "my sig"; "insert" alone gives an empty name.
  return text::join_words(std::vector<std::string>(words.begin() + static_cast<std::ptrdiff_t>(first), words.end()));
}

std::string clean_spoken_name(std::string_view text) {
  std::string current = text::join_words(text::split_words(text));
  // Only ASCII letters lower-case to the letters of "insert", so comparing the lower-cased text
  // with it is comparing the first six bytes without ASCII case.
  while (true) {
    if (text::ascii_iequals(current, kInsert)) return {};
    // The length test must come before the byte after the prefix is read.
    if (!text::ascii_istarts_with(current, kInsert) || current.size() <= kInsert.size() ||
        !starts_character(current[kInsert.size()])) {
      break;
    }
    // "Inserted" is a word of its own, not the prefix.
    if (utf8::char_at_is(current, kInsert.size(), text::is_alphanumeric)) break;
    // Each round removes at least the six bytes of "insert", so the loop ends. "Insert: insert -
    // My Sig" becomes "insert - My Sig", then "My Sig".
    current.erase(0, utf8::skip_forward(current, kInsert.size(), is_not_alphanumeric));
  }
  return normalize_spoken_name(current).empty() ? std::string() : current;
}

SpokenNameClaim spoken_name_taken(SpokenNameIndex& index, std::string_view trigger, std::string_view raw_name) {
  std::string cleaned = clean_spoken_name(raw_name);
  std::string key = normalize_spoken_name(cleaned);
  if (key.empty()) return {};
  // A trigger may claim again a name it already holds; only another trigger's claim is dropped.
  if (const auto held = index.find(key); held != index.end() && held->second != trigger) return {{}, true};
  index.insert_or_assign(std::move(key), std::string(trigger));
  return {std::move(cleaned), false};
}

std::expected<std::string, std::string> check_spoken_name_clash(database::Database& db, std::string_view raw_name,
                                                                const std::string* skip_id) {
  std::string cleaned = clean_spoken_name(raw_name);
  const std::string key = normalize_spoken_name(cleaned);
  // Returning before the table is read means that a failed read cannot refuse a shortcut without a
  // name.
  if (key.empty()) return std::string();
  auto snippets = database::list_expander_snippets(db);
  if (!snippets) return std::unexpected(fmt::format("Failed to get snippets: {}", snippets.error().display()));
  for (const database::ExpanderSnippet& snippet : *snippets) {
    // A shortcut being changed must not clash with its own row.
    if (skip_id != nullptr && snippet.id == *skip_id) continue;
    if (normalize_spoken_name(snippet.spoken_name) == key) {
      return std::unexpected(fmt::format("The spoken name \"{}\" is already used by {}. Pick a different name.",
                                         cleaned, snippet.trigger));
    }
  }
  return cleaned;
}

database::Result<SpokenNameIndex> query_spoken_names(database::Database& db) {
  auto statement = db.prepare("SELECT trigger, spoken_name FROM expander_snippets WHERE spoken_name != ''");
  if (!statement) return std::unexpected(statement.error());
  SpokenNameIndex index;
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return index;
    auto trigger = statement->text(0);
    if (!trigger) return std::unexpected(trigger.error());
    auto name = statement->text(1);
    if (!name) return std::unexpected(name.error());
    // The query leaves out empty names only; one made of punctuation alone still has no key.
    if (std::string key = normalize_spoken_name(*name); !key.empty()) {
      index.insert_or_assign(std::move(key), std::move(*trigger));
    }
  }
}

// Only builds the record: saving it, and setting a checked spoken name first, is left to the
// caller.
database::ExpanderSnippet new_snippet_id_and_time(std::string trigger, std::string expansion, std::string category,
                                                  bool case_sensitive) {
  database::ExpanderSnippet snippet;
  snippet.id = uuid::new_v4();
  snippet.trigger = std::move(trigger);
  snippet.expansion = std::move(expansion);
  snippet.category = std::move(category);
  snippet.case_sensitive = case_sensitive;
  snippet.enabled = true;
  snippet.created_at = time_text::now_rfc3339_utc();
  return snippet;
}

}  // namespace ferrowhistle::expander

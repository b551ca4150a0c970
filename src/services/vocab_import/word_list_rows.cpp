/*
 * Builds the result of an import row by row, the same way for different file formats. A parser
 * keeps a RowCollector and passes it to add_import_row, which cleans the term, applies the limits
 * and either appends a row or records a skipped line. At the end finish_word_list consumes the
 * collector, marks repeats across the whole file and adds the counts and notes. Repeats can be
 * judged only then, so they still take up places under the row limit.
 */
#include "services/vocab_import/word_list_rows.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

#include "services/dictionary/vocab_sets.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::vocab_import {
namespace {

// These show nothing on screen, so a term with one inside would otherwise look the same as another
// term and yet not match it.
bool is_zero_width(char32_t c) { return c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF; }

// The ASCII comparison comes first because it needs no lowered copies; the full lower-casing
// settles pairs with letters beyond ASCII.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  return text::ascii_iequals(a, b) || text::lowercase_full(a) == text::lowercase_full(b);
}

// kept counts the characters copied, total those walked, control characters included. A text of
// 100 letters gives its first 80 and "...", one of 80 letters comes back whole. Cutting between
// decoded characters keeps a multi-byte character in one piece.
std::string skip_preview(std::string_view text) {
  std::string preview;
  std::size_t kept = 0;
  std::size_t total = 0;
  for (std::size_t pos = 0; pos < text.size(); ++total) {
    const utf8::CharAt c = utf8::char_at(text, pos);
    if (kept < kSkipPreviewChars && !text::is_control(c.ch)) {
      preview.append(text.substr(pos, c.len));
      ++kept;
    }
    pos = c.end();
  }
  if (total > kSkipPreviewChars) preview += "...";
  return preview;
}

// The category part of a duplicate key: only the program's own export keeps rows of different
// categories apart.
std::string category_key(const ImportRow& row, WordListFormat format) {
  if (format != WordListFormat::FerrowhistleExport || !row.category) return {};
  const std::string_view trimmed = text::trim_white_space(*row.category);
  // Both names give one key, so rows with "Medical" and "healthcare" can count as repeats, while
  // the row keeps its own category text. Other names are compared with their case.
  return text::ascii_iequals(trimmed, "medical") ? std::string("healthcare") : std::string(trimmed);
}

std::string duplicate_key(const ImportRow& row, WordListFormat format) {
  // The separators cannot occur in valid UTF-8.
  std::string key = text::lowercase_full(row.term);
  // Without a separator, different splits of the same letters would collide: term "ab" with set
  // "c" and term "a" with set "bc" would both give "abc".
  key += '\xff';
  key += category_key(row, format);
  key += '\xff';
  if (row.vocab_set) key += text::lowercase_full(*row.vocab_set);
  return key;
}

// Needs no check against the term of first: repeats share the lower-cased term, and add_import_row
// has already dropped alternatives equal to it. The scan lowers the kept alternatives again for
// each new one, which the cap of 20 on both lists keeps small.
void merge_alternatives(ImportRow& first, const ImportRow& later, std::uint64_t& capped) {
  for (const std::string& alternative : later.alternatives) {
    const std::string key = text::lowercase_full(alternative);
    bool known = false;
    for (const std::string& existing : first.alternatives) known = known || text::lowercase_full(existing) == key;
    if (known) continue;
    // Comes after the test for known ones, so an alternative that first already has is not counted
    // as lost.
    if (first.alternatives.size() >= kMaxAlternatives) {
      ++capped;
    } else {
      first.alternatives.push_back(alternative);
    }
  }
}

}  // namespace

std::string_view format_id(WordListFormat format) {
  switch (format) {
    case WordListFormat::FerrowhistleExport:
      return "ferrowhistle";
    case WordListFormat::WordList:
      return "word_list";
    case WordListFormat::DragonList:
      return "dragon_list";
    case WordListFormat::DragonXml:
      return "dragon_xml";
    case WordListFormat::Csv:
      return "csv";
    case WordListFormat::TabText:
      return "tab_text";
    case WordListFormat::Excel:
      return "excel";
  }
  return "word_list";
}

std::string_view format_label(WordListFormat format) {
  switch (format) {
    case WordListFormat::FerrowhistleExport:
      return "Ferrowhistle dictionary export";
    case WordListFormat::WordList:
      return "Word list";
    case WordListFormat::DragonList:
      return "Dragon word list";
    case WordListFormat::DragonXml:
      return "Dragon custom word export (XML)";
    case WordListFormat::Csv:
      return "Spreadsheet (CSV)";
    case WordListFormat::TabText:
      return "Spreadsheet (tab separated text)";
    case WordListFormat::Excel:
      return "Excel workbook";
  }
  return "Word list";
}

std::string_view display(SkipReason reason) {
  switch (reason) {
    case SkipReason::NoTerm:
      return "No term on this line";
    case SkipReason::NotText:
      return "Has characters that are not text";
    case SkipReason::TooLong:
      // The number is written out and has to change together with kMaxTermChars; the 50,000 below
      // likewise with kMaxImportRows.
      return "Longer than 120 characters";
    case SkipReason::OverRowLimit:
      return "Over the limit of 50,000 terms in one import";
    case SkipReason::BadSetName:
      return "The set name is too long or not valid";
    case SkipReason::EntryHasNoTerm:
      return "Entry has no term";
    case SkipReason::NoWrittenFormBeforeBackslash:
      return "No written form before the backslash";
    case SkipReason::NoTermBeforeEquals:
      return "No term before the equals sign";
    case SkipReason::NoWrittenForm:
      return "No written form";
    case SkipReason::NoTermInTermColumn:
      return "No term in the term column";
  }
  return "No term on this line";
}

std::expected<std::string, SkipReason> clean_import_text(std::string_view text) {
  // One pass without zero-width characters, white-space runs as one space: the kept text never
  // grows past one character over the limit, however long the cell.
  std::string cleaned;
  std::size_t chars = 0;
  bool space_pending = false;
  bool not_text = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::CharAt c = utf8::char_at(text, pos);
    const std::string_view piece = text.substr(pos, c.len);
    pos = c.end();
    if (is_zero_width(c.ch)) continue;
    if (text::is_white_space(c.ch)) {
      // White space is remembered, not written, and the next visible character brings out one
      // space. Leading runs are dropped because chars is still 0, trailing ones because nothing
      // follows: "  New   York " becomes "New York", 8 characters.
      space_pending = chars > 0;
      continue;
    }
    if (space_pending) {
      ++chars;
      // chars goes on counting after the copying stops at 121, so the length test below still sees
      // the real length.
      if (chars <= kMaxTermChars + 1) cleaned += ' ';
      space_pending = false;
    }
    ++chars;
    if (chars <= kMaxTermChars + 1) cleaned.append(piece);
    not_text = not_text || text::is_control(c.ch) || c.ch == utf8::kReplacement;
  }
  // The whole text has been walked by now, so a control character beyond the limit still gives
  // NotText, ahead of TooLong.
  if (chars == 0) return std::unexpected(SkipReason::NoTerm);
  if (not_text) return std::unexpected(SkipReason::NotText);
  if (chars > kMaxTermChars) return std::unexpected(SkipReason::TooLong);
  return cleaned;
}

void add_skipped_line(RowCollector& collector, std::uint64_t line, std::string_view text, SkipReason reason) {
  // The total goes on past the 300 listed lines, so it can be larger than the size of the list.
  ++collector.skipped_total;
  if (collector.skipped.size() < kMaxListedSkips) collector.skipped.push_back({line, skip_preview(text), reason});
}

void add_import_row(RowCollector& collector, std::uint64_t line, std::string_view term,
                    const std::vector<std::string>& alternatives, std::optional<std::string> category,
                    std::optional<std::string_view> vocab_set, std::optional<bool> use_in_prompt) {
  auto cleaned = clean_import_text(term);
  if (!cleaned) return add_skipped_line(collector, line, term, cleaned.error());
  // Checked after cleaning, so a line without a usable term keeps its own reason even when the
  // rows are full. With 50,000 rows held, the next good term is the first one skipped here.
  if (collector.rows.size() >= kMaxImportRows) return add_skipped_line(collector, line, term, SkipReason::OverRowLimit);
  std::optional<std::string> set;
  // A blank set name means no set, but an invalid one costs the whole row.
  if (vocab_set && !text::is_blank(*vocab_set)) {
    auto valid = dictionary::validate_vocab_set_name(*vocab_set);
    if (!valid) return add_skipped_line(collector, line, term, SkipReason::BadSetName);
    set = std::move(*valid);
  }
  ImportRow row{std::move(*cleaned), {}, std::move(category), std::move(set), line, false, use_in_prompt};
  std::vector<std::string> kept_keys;
  for (const std::string& alternative : alternatives) {
    auto clean = clean_import_text(alternative);
    // An unusable alternative is dropped without a count or a skipped line; the row itself stays.
    if (!clean || same_ignoring_case(*clean, row.term)) continue;
    std::string key = text::lowercase_full(*clean);
    if (std::find(kept_keys.begin(), kept_keys.end(), key) != kept_keys.end()) continue;
    if (row.alternatives.size() >= kMaxAlternatives) {
      ++collector.alternatives_capped;
      continue;
    }
    kept_keys.push_back(std::move(key));
    row.alternatives.push_back(std::move(*clean));
  }
  collector.rows.push_back(std::move(row));
}

ParsedWordList finish_word_list(RowCollector&& collector, WordListFormat format, std::vector<std::string> notes) {
  std::unordered_map<std::string, std::size_t> first_with_key;
  first_with_key.reserve(collector.rows.size());
  for (std::size_t i = 0; i < collector.rows.size(); ++i) {
    ImportRow& row = collector.rows[i];
    // try_emplace leaves an existing entry alone, so the map holds the first index for a key, and
    // a third repeat also merges into the first row. Repeats stay in rows, flagged, with their own
    // alternatives: "Aspirin" [a] and "aspirin" [b] give [a, b] on the first and [b] on the
    // second.
    const auto [found, inserted] = first_with_key.try_emplace(duplicate_key(row, format), i);
    if (inserted) continue;
    row.duplicate = true;
    merge_alternatives(collector.rows[found->second], row, collector.alternatives_capped);
  }
  if (collector.unknown_categories == 1) {
    notes.emplace_back("1 row has a category this edition does not have; it uses the category you choose below.");
  } else if (collector.unknown_categories > 1) {
    notes.push_back(
        fmt::format("{} rows have a category this edition does not have; they use the category you choose below.",
                    collector.unknown_categories));
  }
  // The values follow the member order of ParsedWordList. The two counts have the same type, so
  // swapping them would compile and report the wrong numbers.
  return ParsedWordList{std::move(collector.rows),
                        std::move(collector.skipped),
                        std::move(notes),
                        std::string(kEncodingUtf8),
                        collector.skipped_total,
                        collector.alternatives_capped,
                        format};
}

}  // namespace ferrowhistle::vocab_import

/*
 * Replaces spoken shortcuts by markers and, in a later call, markers by their entries.
 * insert_spoken_shortcuts first finds every match in the text as given, then rebuilds the text
 * around the matches and adds an entry to the list for each marker it writes. A marker is resolved
 * by its index into that list, so the returned text and list belong together and the list must
 * keep its order until fill_shortcut_placeholders has run. The database is locked only while the
 * shortcuts are loaded, not while text is matched.
 */
#include "services/expander/spoken_shortcuts.h"

#include <algorithm>

#include "core/log.h"
#include "services/database/list_queries.h"
#include "services/expander/shortcut_fields.h"
#include "services/expander/spoken_names.h"
#include "services/expander/voice_fields.h"
#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::expander {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::expander::spoken_shortcuts"};

// A spoken name split for matching; words and dots have the same length. The pointer refers to the
// caller's list, which must stay unchanged while candidates and matches are in use.
struct Candidate {
  std::vector<std::string> words;
  std::vector<bool> dots;  // a full stop stood before word k in the stored name
  const SpokenShortcut* shortcut;
};

std::optional<Candidate> candidate_of(const SpokenShortcut& shortcut) {
  const std::string_view name = shortcut.spoken_name;
  const std::vector<text::TextWord> words = text::collect_words(name);
  if (words.empty()) return std::nullopt;
  Candidate candidate{{}, {}, &shortcut};
  for (std::size_t k = 0; k < words.size(); ++k) {
    // The first word has no gap before it in the name, so its dot is false. "insert, signature"
    // can therefore match the name "signature", but "insert. Signature" cannot.
    const bool dot =
        k > 0 && name.substr(words[k - 1].end, words[k].start - words[k - 1].end).find('.') != std::string_view::npos;
    candidate.words.push_back(words[k].lower);
    candidate.dots.push_back(dot);
  }
  return candidate;
}

// What may stand between "insert" and the name's words: not empty, no line feed, only quotes,
// spaces and light punctuation (a full stop only where the stored name had one).
bool separator_fits(std::string_view gap, bool dot_allowed) {
  if (gap.empty()) return false;
  std::size_t pos = 0;
  while (pos < gap.size()) {
    const utf8::CharAt c = utf8::char_at(gap, pos);
    switch (c.ch) {
      case U'\t':
      case U' ':
      case U'"':
      case U'\'':
      case U',':
      case U'-':
      case U':':
      case U';':
      case U'\u2018':
      case U'\u2019':
      case U'\u201C':
      case U'\u201D':
        break;
      case U'.':
        if (!dot_allowed) return false;
        break;
      default:
        return false;
    }
    // Steps by whole characters, since the curly quotes take three bytes each in UTF-8.
    pos = c.end();
  }
  return true;
}

struct Match {
  std::size_t insert;  // index of the word "insert"
  std::size_t words;   // "insert" and the name's words
  const SpokenShortcut* shortcut;
};

// Word i is "insert" and the name must fill words i + 1 to i + n. With i = 3 and n = 2 the text
// needs words 4 and 5, so at least six words.
bool matches(std::string_view text, const std::vector<text::TextWord>& words, std::size_t i,
             const Candidate& candidate) {
  const std::size_t n = candidate.words.size();
  if (i + n >= words.size()) return false;
  for (std::size_t k = 0; k < n; ++k) {
    if (words[i + k + 1].lower != candidate.words[k]) return false;
    // Gap k lies before name word k, so gap 0 is the one right after "insert".
    const std::string_view gap = text.substr(words[i + k].end, words[i + k + 1].start - words[i + k].end);
    if (!separator_fits(gap, candidate.dots[k])) return false;
  }
  return true;
}

// A cheap test that only saves work: "inserted" passes it too, and the word-by-word match decides
// later.
bool mentions_insert(std::string_view text) { return text::lowercase_full(text).find("insert") != std::string::npos; }

}  // namespace

std::vector<SpokenShortcut> load_spoken_shortcuts(const DatabaseSlot& db) {
  // The lock lasts until the return; the strings are moved into the result, so the caller matches
  // text without holding it.
  auto handle = db->lock();
  if (!*handle) return {};
  auto rows = database::query_enabled_snippets(**handle);
  if (!rows) {
    kLog.warn("Could not load spoken shortcuts: {}", rows.error().display());
    return {};
  }
  std::vector<SpokenShortcut> shortcuts;
  for (database::ExpanderSnippet& row : *rows) {
    // A name without letters or digits could never be spoken, so its row is left out.
    if (normalize_spoken_name(row.spoken_name).empty()) continue;
    shortcuts.push_back({std::move(row.spoken_name), std::move(row.expansion)});
  }
  return shortcuts;
}

SpokenShortcutResult insert_spoken_shortcuts(std::string_view text, const std::vector<SpokenShortcut>& shortcuts,
                                             PlaceholderList placeholders, const PlaceholderSources& sources) {
  if (shortcuts.empty() || !mentions_insert(text)) return {std::string(text), std::move(placeholders)};
  std::vector<Candidate> candidates;
  for (const SpokenShortcut& shortcut : shortcuts) {
    if (auto candidate = candidate_of(shortcut)) candidates.push_back(std::move(*candidate));
  }
  // The first candidate that fits is taken, so this order decides. With "my address" and "my
  // address work" stored, "insert my address work" picks the longer one; names of equal word count
  // keep the list's order.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.words.size() > b.words.size(); });
  const std::vector<text::TextWord> words = text::collect_words(text);
  std::vector<Match> found;
  for (std::size_t i = 0; i < words.size();) {
    const Candidate* hit = nullptr;
    if (words[i].lower == "insert") {
      for (const Candidate& candidate : candidates) {
        if (matches(text, words, i, candidate)) {
          hit = &candidate;
          break;
        }
      }
    }
    if (!hit) {
      ++i;
      continue;
    }
    found.push_back({i, hit->words.size() + 1, hit->shortcut});
    // Going on after the name keeps the matches in text order and free of overlaps, which the
    // rebuilding below relies on.
    i += hit->words.size() + 1;
  }

  std::string out;
  std::size_t off = 0;
  for (std::size_t m = 0; m < found.size(); ++m) {
    const Match& match = found[m];
    const std::size_t insert_start = words[match.insert].start;
    // Words taken as field values of the shortcut before.
    if (insert_start < off) continue;
    out.append(text.substr(off, insert_start - off));
    const std::string_view expansion = match.shortcut->expansion;
    const std::size_t name_end = words[match.insert + match.words - 1].end;
    // Field values may not reach into the next match, so the text up to its "insert" is all this
    // shortcut can draw on.
    const std::size_t limit = m + 1 < found.size() ? words[found[m + 1].insert].start : text.size();
    const std::vector<ShortcutPiece> pieces = parse_shortcut_fields(expansion);
    std::optional<FieldFill> fill;
    if (std::any_of(pieces.begin(), pieces.end(),
                    [](const ShortcutPiece& piece) { return piece.kind == ShortcutPiece::Kind::Field; })) {
      fill = fill_shortcut_fields(text, name_end, limit, field_specs(pieces));
    }
    // With a fill, the dictated words up to consumed_end are dropped from the text. Without one,
    // because the expansion has no fields or no value was recognised, only "insert" and the name
    // go and the words after them stay.
    if (fill) {
      out += add_placeholder(placeholders, assemble_shortcut(pieces, fill->values, sources));
      off = fill->consumed_end;
    } else {
      out += add_placeholder(placeholders, expand_placeholders(expansion, sources));
      off = name_end;
    }
  }
  out.append(text.substr(off));
  return {std::move(out), std::move(placeholders)};
}

SpokenShortcutResult apply_spoken_shortcuts(std::string_view text, const DatabaseSlot& db, bool snippet_expansion,
                                            PlaceholderList placeholders, const PlaceholderSources& sources) {
  // Testing the text here too spares the lock and the query for dictation that cannot contain a
  // shortcut.
  if (!snippet_expansion || !mentions_insert(text)) return {std::string(text), std::move(placeholders)};
  // The list may already hold entries and is moved away in the next statement, so its size must be
  // taken first.
  const std::size_t before = placeholders.size();
  SpokenShortcutResult result =
      insert_spoken_shortcuts(text, load_spoken_shortcuts(db), std::move(placeholders), sources);
  if (const std::size_t added = result.placeholders.size() - before; added > 0) {
    kLog.info("Spoken shortcuts: {} inserted", added);
  }
  return result;
}

namespace {

std::string_view trim_end_white(std::string_view text) {
  while (!text.empty() && text::is_ascii_white_space(text.back())) text.remove_suffix(1);
  return text;
}

// The characters after a marker that the entry makes redundant.
std::string_view swallowed_after(std::string_view entry) {
  const std::string_view trimmed = trim_end_white(entry);
  // The line feed is looked for in the untrimmed entry, because trimming would have removed it.
  if (entry.ends_with('\n') || trimmed.ends_with('.') || trimmed.ends_with('!') || trimmed.ends_with('?')) {
    // "!" and "?" are not in the set, so one dictated after the entry is kept.
    return ".,;:";
  }
  if (trimmed.ends_with(':')) return ":";
  if (trimmed.ends_with(';')) return ";";
  return {};
}

// A closing colon or semicolon swallows its double but does not count as a sentence end, so no
// capital follows it.
bool ends_sentence(std::string_view entry) {
  const std::string_view trimmed = trim_end_white(entry);
  return entry.ends_with('\n') || trimmed.ends_with('.') || trimmed.ends_with('!') || trimmed.ends_with('?');
}

// The marker at text[pos] (0x02): its index and end, or nothing with the end of what is dropped.
struct MarkerRead {
  std::optional<std::size_t> index;
  // Lies past the 0x02 in every case, so the caller's loop moves forward even on a broken marker.
  std::size_t end;
};

// The index is written in decimal with the bytes 0x10 to 0x19 as digits and closed by 0x03: 02 11
// 12 03 reads as index 12.
MarkerRead read_marker(std::string_view text, std::size_t pos) {
  std::size_t index = 0;
  std::size_t digits = 0;
  bool overflow = false;
  std::size_t at = pos + 1;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x10 && byte <= 0x19) {
      // Tested before the multiplication. Reading goes on after an overflow so that the remaining
      // digits are dropped with the marker and do not end up in the text.
      if (index > (static_cast<std::size_t>(-1) - 9) / 10) overflow = true;
      index = index * 10 + (byte - 0x10);
      ++digits;
      ++at;
      continue;
    }
    if (byte == 0x03) {
      if (digits == 0 || overflow) return {std::nullopt, at + 1};
      return {index, at + 1};
    }
    // Another character ends the marker unmatched and is kept.
    return {std::nullopt, at};
  }
  // The text ended inside the marker; what was read of it is dropped.
  return {std::nullopt, at};
}

}  // namespace

std::string fill_shortcut_placeholders(const PlaceholderList& placeholders, std::string_view text) {
  if (placeholders.empty()) return std::string(text);
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] != '\x02') {
      // Copying byte by byte keeps UTF-8 whole, as 0x02 never occurs inside a longer character.
      out.push_back(text[pos++]);
      continue;
    }
    const MarkerRead marker = read_marker(text, pos);
    pos = marker.end;
    if (!marker.index || *marker.index >= placeholders.size()) {
      kLog.warn("Spoken shortcuts: unmatched placeholder dropped");
      continue;
    }
    const std::string& entry = placeholders[*marker.index];
    // The entry goes straight to the output and is not scanned again, so marker bytes within an
    // expansion are not resolved.
    out += entry;
    if (const std::string_view swallow = swallowed_after(entry); !swallow.empty()) {
      // Spaces are given up only when a redundant character follows them. After the entry
      // "Regards." the text " , . next" loses " ," and " ." and keeps " next", which the step
      // below turns into " Next".
      while (true) {
        std::size_t at = pos;
        while (at < text.size() && text[at] == ' ') ++at;
        if (at >= text.size() || swallow.find(text[at]) == std::string_view::npos) break;
        pos = at + 1;
      }
    }
    if (ends_sentence(entry)) {
      while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\n')) out.push_back(text[pos++]);
      if (pos < text.size()) {
        const utf8::CharAt c = utf8::char_at(text, pos);
        if (text::is_lowercase(c.ch)) {
          // Upper-casing can lengthen a character ("ß" becomes "SS"), so the output grows by the
          // result while pos moves by the source length. A marker standing here is not lower case
          // and is left for the next round.
          out += text::uppercase_full(text.substr(pos, c.len));
          pos = c.end();
        }
      }
    }
  }
  return out;
}

// Unlike load_spoken_shortcuts, hands a failed read to the caller instead of giving an empty list.
database::Result<std::vector<std::string>> spoken_shortcut_names(database::Database& db) {
  auto rows = database::list_expander_snippets(db);
  if (!rows) return std::unexpected(rows.error());
  std::vector<std::string> names;
  for (const database::ExpanderSnippet& row : *rows) {
    if (std::string name = normalize_spoken_name(row.spoken_name); !name.empty()) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace ferrowhistle::expander

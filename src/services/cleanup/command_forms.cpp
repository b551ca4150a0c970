/*
 * Finds "scratch that" where it stands as a command and rewrites it, copying the text around it
 * through. The entry point first makes sure the text is valid UTF-8, then the rewriting loop looks
 * for "scratch" in a lowercased copy and asks command_end about each hit it examines. That check
 * looks backwards for a sentence start and forwards for "that" and a fitting ending, and returns
 * either nothing or the position where copying resumes. Positions are byte offsets shared by the
 * text and its lowercased copy.
 */
#include "services/cleanup/command_forms.h"

#include <algorithm>
#include <array>

#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {
namespace {

constexpr std::string_view kScratch = "scratch";

// Words after "scratch that period" that show the period word belongs to the sentence ("scratch
// that period of the project"), so the whole phrase is ordinary speech.
constexpr std::array<std::string_view, 50> kCommandFunctionWords{
    "of",      "in",      "for",    "from",  "to",    "and",    "or",     "is",    "was",    "were",
    "will",    "has",     "had",    "ends",  "ended", "end",    "begins", "began", "starts", "started",
    "expires", "expired", "runs",   "ran",   "lasts", "lasted", "during", "after", "before", "when",
    "while",   "where",   "which",  "that",  "we",    "they",   "he",     "she",   "i",      "you",
    "it",      "would",   "should", "could", "can",   "may",    "might",  "must",  "did",    "does"};

bool is_command_function_word(std::string_view word) {
  for (const std::string_view entry : kCommandFunctionWords) {
    if (entry == word) return true;
  }
  return false;
}

// A question mark is not in the set, so "scratch that?" meets no accepted ending in command_end
// and stays as it is.
bool is_mark(char ch) { return ch == ',' || ch == '.' || ch == ';' || ch == '!'; }

std::size_t skip_spaces_tabs(std::string_view text, std::size_t pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  return pos;
}

bool alnum_at(std::string_view text, std::size_t pos) {
  return pos < text.size() && text::is_alphanumeric(utf8::char_at(text, pos).ch);
}

// True when `prefix` (ASCII-lowercased) ends with the whole word.
bool ends_with_word(std::string_view prefix, std::string_view word) {
  if (!prefix.ends_with(word)) return false;
  const std::size_t start = prefix.size() - word.size();
  return start == 0 || !text::is_alphanumeric(utf8::char_before(prefix, start).ch);
}

// Walks back over spaces, tabs and commas, then judges what stands before them. A comma alone
// opens no sentence: "Well, scratch that" fails at the "l", while "period, scratch that" passes
// because a stop may still be spelled out.
bool at_sentence_start(std::string_view text, std::string_view lower, std::size_t start) {
  std::size_t pos = start;
  while (pos > 0 && (text[pos - 1] == ' ' || text[pos - 1] == '\t' || text[pos - 1] == ',')) --pos;
  if (pos == 0) return true;
  const char before = text[pos - 1];
  if (before == '\n' || before == '!' || before == '.' || before == '?') return true;
  const std::string_view prefix = lower.substr(0, pos);
  return ends_with_word(prefix, "period") || ends_with_word(prefix, "full stop");
}

// Length of the spoken stop word ("period" / "full stop") at `pos` when it stands there as a
// word of its own; 0 otherwise.
std::size_t stop_word_length(std::string_view lower, std::size_t pos) {
  for (const std::string_view word : {std::string_view("period"), std::string_view("full stop")}) {
    // Only the right edge is tested ("periods" gives 0); the caller passes a position that already
    // lies past the end of "that".
    if (lower.substr(pos).starts_with(word) && !alnum_at(lower, pos + word.size())) {
      return word.size();
    }
  }
  return 0;
}

// End of the command that starts with "scratch" at `start`; absent when the words are ordinary
// speech there.
std::optional<std::size_t> command_end(std::string_view text, std::string_view lower, std::size_t start) {
  // The search finds bare substrings, so this rejects a hit inside a longer word; comparing the
  // whole letter run below rejects "scratched".
  if (start > 0 && text::is_alphanumeric(utf8::char_before(text, start).ch)) return std::nullopt;
  const auto first = letters_word_at(text, start);
  if (!first || first->lower != kScratch) return std::nullopt;
  if (!at_sentence_start(text, lower, start)) return std::nullopt;

  const std::size_t that_start = skip_spaces_tabs(text, skip_one_mark(text, first->end));
  const auto second = letters_word_at(text, that_start);
  if (!second || second->lower != "that") return std::nullopt;
  // The letter run ends at an apostrophe or hyphen, so "that's" reads as "that" up to here and has
  // to be turned away by its next character.
  if (second->end < text.size()) {
    const char32_t next = utf8::char_at(text, second->end).ch;
    if (next == U'\'' || next == U'-' || next == U'\u2019') return std::nullopt;
  }

  const bool mark_follows = second->end < text.size() && is_mark(text[second->end]);
  const std::size_t after_that = mark_follows ? second->end + 1 : second->end;
  const std::size_t t = skip_spaces_tabs(text, after_that);

  if (const std::size_t stop = stop_word_length(lower, t); stop > 0) {
    const std::size_t stop_end = t + stop;
    // A mark right after the stop word settles it as a command and is swallowed with it, before
    // the following word is considered.
    if (stop_end < text.size() && is_mark(text[stop_end])) return stop_end + 1;
    const auto following = letters_word_at(text, skip_spaces_tabs(text, stop_end));
    if (following && is_command_function_word(following->lower)) return std::nullopt;
    return stop_end;
  }
  // Without a stop word, only the end of the text, a mark or a line feed closes the command; in
  // "scratch that idea" none does. The returned end leaves trailing spaces to the caller.
  if (t == text.size() || mark_follows || text[t] == '\n') return after_that;
  return std::nullopt;
}

std::string rewrite_commands(std::string_view text) {
  // Hits in this copy index `text` directly, so the lowering must keep byte offsets; a full
  // Unicode mapping could change lengths.
  const std::string lower = text::ascii_lowercase(text);
  if (lower.find(kScratch) == std::string::npos) return std::string(text);

  std::string out;
  out.reserve(text.size() + 8);
  // Everything in `text` before this offset is already represented in `out`.
  std::size_t copied = 0;
  std::size_t search = 0;
  for (std::size_t start = lower.find(kScratch, search); start != std::string::npos;
       start = lower.find(kScratch, search)) {
    // Moves on before any `continue`, so a rejected hit cannot be found again.
    search = start + kScratch.size();
    if (start < copied) continue;
    const auto end = command_end(text, lower, start);
    if (!end) continue;

    out.append(text.substr(copied, start - copied));
    // "scratch" keeps the speaker's capitals, while "that." is always written in lowercase.
    out.append(text.substr(start, kScratch.size()));
    out.append(" that.");
    const std::size_t next = skip_spaces_tabs(text, *end);
    // In "scratch that. send it" the end is 13 and the next word starts at 14, so the one space is
    // copied and "S" written. With no gap, as in "scratch that.send it", a space is put in.
    if (next < text.size() && text::is_alphanumeric(utf8::char_at(text, next).ch)) {
      // A sentence follows the command: it starts with a capital.
      out.append(next > *end ? text.substr(*end, next - *end) : std::string_view(" "));
      const utf8::CharAt c = utf8::char_at(text, next);
      text::push_mapped_chars(out, text::upper_mapping(c.ch));
      copied = c.end();
    } else {
      // Line feeds are not skipped above, so text on the next line comes through with its case
      // unchanged.
      copied = *end;
    }
    search = std::max(search, copied);
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

std::optional<LettersWord> letters_word_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || !text::is_alphabetic(utf8::char_at(text, pos).ch)) return std::nullopt;
  const std::size_t end = utf8::skip_forward(text, pos, text::is_alphabetic);
  // The end is an offset into `text`, not into the lowercased word, whose length may differ.
  return LettersWord{text::lowercase_full(text.substr(pos, end - pos)), end};
}

std::size_t skip_one_mark(std::string_view text, std::size_t pos) {
  return pos < text.size() && is_mark(text[pos]) ? pos + 1 : pos;
}

std::string apply_command_forms(std::string_view text) {
  if (utf8::is_valid(text)) return rewrite_commands(text);
  // The sanitized temporary lives until the call returns, and the result owns its bytes, so no
  // view outlives it.
  return rewrite_commands(utf8::sanitize(text));
}

}  // namespace ferrowhistle::cleanup

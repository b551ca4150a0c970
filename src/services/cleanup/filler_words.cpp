#include "services/cleanup/filler_words.h"

#include <algorithm>
#include <array>
#include <vector>

#include "services/cleanup/punctuation_cleanup.h"
#include "util/text_case.h"
#include "util/text_replace.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::cleanup {
namespace {

constexpr std::array<std::string_view, 10> kSingleWordFillers{"um",  "umm", "uh",  "uhm", "er",
                                                              "erm", "ah",  "hmm", "mhm", "mm"};
constexpr std::array<std::string_view, 10> kPhraseFillers{"you know", "I mean",  "basically", "actually", "literally",
                                                          "sort of",  "kind of", "okay so",   "so yeah",  "yeah so"};

bool is_clause_boundary(char ch) {
  return ch == '\n' || ch == '!' || ch == ',' || ch == '.' || ch == ':' || ch == ';' || ch == '?';
}
bool is_sentence_boundary(char ch) { return ch == '\n' || ch == '!' || ch == '.' || ch == '?'; }
bool is_tight_punctuation(char ch) {
  return ch == '!' || ch == ',' || ch == '.' || ch == ':' || ch == ';' || ch == '?';
}

// Words that open a sentence with an introductory phrase rather than its subject: a comma they
// lead up to ends that phrase, and opens no appositive ("After the inspection, the roofer, um,").
constexpr std::array<std::string_view, 30> kIntroductoryWords{
    "after", "before", "during", "when", "whenever", "if",   "since", "because", "although", "though",
    "while", "once",   "as",     "in",   "on",       "at",   "for",   "with",    "by",       "from",
    "yes",   "no",     "so",     "well", "ok",       "okay", "also",  "however", "now",      "then"};

// Words that open a noun phrase or a relative clause set off between commas ("the insured, a
// retired teacher,", "the roof, which is new,").
constexpr std::array<std::string_view, 12> kAppositiveOpeners{"a",   "an",  "the",   "my",  "our",   "your",
                                                              "his", "her", "their", "who", "which", "whose"};

bool starts_with_capital(std::string_view word) { return text::is_uppercase(utf8::char_at(word, 0).ch); }

// The comma at `comma` closes a stretch set off by an earlier comma of the same sentence: a name or
// a noun phrase after a noun ("My agent, Ray Chen,"), which keeps its closing comma when a filler
// after it goes.
bool closes_appositive(std::string_view kept, std::size_t comma) {
  if (comma == 0) return false;
  const std::size_t sentence = kept.find_last_of("\n!.?", comma);
  const std::size_t start = sentence == std::string_view::npos ? 0 : sentence + 1;
  const std::size_t opening = kept.rfind(',', comma - 1);
  if (opening == std::string_view::npos || opening < start) return false;
  const std::vector<std::string_view> lead = text::split_words(kept.substr(start, opening - start));
  const std::vector<std::string_view> inside = text::split_words(kept.substr(opening + 1, comma - opening - 1));
  if (lead.size() < 2 || inside.empty() || inside.size() > 5 ||
      text::contains_word(kIntroductoryWords, text::ascii_lowercase(lead.front()))) {
    return false;
  }
  return std::all_of(inside.begin(), inside.end(), starts_with_capital) ||
         text::contains_word(kAppositiveOpeners, text::ascii_lowercase(inside.front()));
}

// "mm" after a number is the unit millimetre ("5 mm", "five mm").
bool follows_number(std::string_view before) {
  const std::string_view word = text::last_white_space_word(before);
  for (const char ch : word) {
    if (ch >= '0' && ch <= '9') return true;
  }
  return parse_number_word(word);
}

std::string remove_occurrences(std::string_view text, std::string_view filler, bool phrase) {
  const std::string lower_text = text::ascii_lowercase(text);
  const std::string lower_filler = text::ascii_lowercase(filler);
  if (filler.empty() || lower_text.find(lower_filler) == std::string::npos) return std::string(text);

  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  // Position whose character starts a sentence after a removal: it is written in capitals (npos
  // for none; an optional here draws a false "may be used uninitialized" from GCC in some batches).
  std::size_t capitalize_at = std::string::npos;
  const auto copy_up_to = [&](std::size_t end) {
    if (end <= copied) return;
    if (capitalize_at == copied) {
      const utf8::CharAt c = utf8::char_at(text, copied);
      if (text::is_lowercase(c.ch)) {
        text::push_mapped_chars(out, text::upper_mapping(c.ch));
        copied = c.end();
      }
    }
    capitalize_at = std::string::npos;
    if (end > copied) out.append(text.substr(copied, end - copied));
    copied = end;
  };

  std::size_t search = 0;
  for (std::size_t match = lower_text.find(lower_filler, search); match != std::string::npos;
       match = lower_text.find(lower_filler, search)) {
    const std::size_t match_end = match + lower_filler.size();
    search = match + 1;
    if (match < copied) continue;
    if (match > 0 && text::is_ascii_alnum(text[match - 1])) continue;
    if (match_end < text.size() && text::is_ascii_alnum(text[match_end])) continue;
    if (lower_filler == "mm" && follows_number(text.substr(0, match))) continue;

    copy_up_to(match);
    // The characters around the match other than spaces: P before it (in the kept text), N
    // after it.
    const std::size_t before_pos = out.find_last_not_of(' ');
    const bool has_before = before_pos != std::string::npos;
    const char before = has_before ? out[before_pos] : '\0';
    const std::size_t after_pos = text.find_first_not_of(' ', match_end);
    const bool has_after = after_pos != std::string_view::npos;
    const char after = has_after ? text[after_pos] : '\0';

    const bool remove =
        !has_before || is_clause_boundary(before) ? !(phrase && has_after && !is_clause_boundary(after)) : !phrase;
    if (!remove) continue;

    // The stretch takes the spaces before the filler, and a comma on either side of it, but not
    // the comma that closes an appositive.
    out.erase(has_before ? before_pos + 1 : 0);
    if (has_before && before == ',' && !closes_appositive(out, before_pos)) out.pop_back();
    std::size_t resume = has_after && after == ',' ? after_pos + 1 : match_end;
    while (resume < text.size() && text[resume] == ' ') ++resume;

    if (!out.empty() && (resume == text.size() || !is_tight_punctuation(text[resume]))) {
      out.push_back(' ');
    }
    copied = resume;
    capitalize_at = std::string::npos;
    if (!has_before || is_sentence_boundary(before)) capitalize_at = resume;
    search = resume;
  }
  copy_up_to(text.size());
  return out;
}

std::string remove_all_fillers(std::string text) {
  for (const std::string_view filler : kSingleWordFillers) {
    text = remove_occurrences(text, filler, false);
  }
  for (const std::string_view filler : kPhraseFillers) text = remove_occurrences(text, filler, true);

  text::collapse_space_runs(text);
  text::replace_all(text, " ,", ",");
  text::replace_all(text, " .", ".");
  while (text.starts_with(',')) {
    std::size_t start = 0;
    while (text.compare(start, 2, ", ") == 0) start += 2;
    while (start < text.size() && text[start] == ',') ++start;
    text.erase(0, start);
  }
  text::replace_all(text, ",,", ",");
  text = std::string(text::trim_white_space(text));
  return text;
}

}  // namespace

std::string remove_filler_phrase(std::string_view text, std::string_view filler, bool phrase) {
  if (utf8::is_valid(text)) return remove_occurrences(text, filler, phrase);
  return remove_occurrences(utf8::sanitize(text), filler, phrase);
}

std::string remove_filler_words(std::string_view text) {
  if (utf8::is_valid(text)) return remove_all_fillers(std::string(text));
  return remove_all_fillers(utf8::sanitize(text));
}

}  // namespace ferrowhistle::cleanup

/*
 * Ranks dictionary terms, packs the best into the stored prompt text, and later cuts that text to
 * fit one pass. Storing and cutting are separate steps: build_whisper_prompt puts the built-in
 * names first, and build_initial_prompt relies on that exact prefix to find the user's terms
 * again. For a small model it then swaps the built-in part for the larger text. Lengths are
 * counted in characters, so UTF-8 text isn't charged by its bytes.
 */
#include "services/whisper/prompt_terms.h"

#include <algorithm>
#include <unordered_set>

#include "core/log.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::whisper {
namespace {

// The prompt's selection is reported where the engine commands report their work.
constexpr log::Logger kCommandLog{"ferrowhistle::commands::transcription"};

// Testing bytes is enough: in UTF-8 the bytes of a non-ASCII character never equal an ASCII one.
bool has_digit_or_symbol(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '#' || c == '&' || c == '+' || c == '-' || c == '.' || c == '/';
  });
}

bool has_ascii_capital(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The values compare_prompt_terms ranks by. Only `chars` includes the white space around the term.
struct TermShape {
  std::uint32_t score;
  std::size_t words;
  std::size_t trimmed_chars;
  std::size_t chars;
};

TermShape shape_of(const DictionaryTerm& term) {
  const std::string_view trimmed = text::trim_white_space(term.term);
  return {prompt_term_score(term.term, term.alternatives.size()), text::split_words(trimmed).size(),
          utf8::scalar_count(trimmed), utf8::scalar_count(term.term)};
}

}  // namespace

// Alternatives weigh most: a single one adds 210, more than the 160 for three words. "type 2
// diabetes" with two alternatives scores 15 + 220 + 160 + 80 = 475, without them 255. The highest
// possible score is 570.
std::uint32_t prompt_term_score(std::string_view term, std::size_t alternatives) {
  const std::string_view t = text::trim_white_space(term);
  const std::size_t chars = utf8::scalar_count(t);
  const std::size_t words = text::split_words(t).size();
  std::uint32_t score = static_cast<std::uint32_t>(std::min<std::size_t>(chars, 40));
  if (alternatives > 0) score += 200 + 10 * static_cast<std::uint32_t>(std::min<std::size_t>(alternatives, 6));
  if (words >= 3) {
    score += 160;
  } else if (words == 2) {
    score += 90;
  }
  if (has_digit_or_symbol(t)) score += 80;
  if (has_ascii_capital(t)) score += 30;
  return score;
}

// Each key decides only when all before it are equal. Two terms with the same text and score
// compare false both ways, as a strict ordering for std::stable_sort requires.
bool compare_prompt_terms(const DictionaryTerm& x, const DictionaryTerm& y) {
  const TermShape a = shape_of(x);
  const TermShape b = shape_of(y);
  if (a.score != b.score) return a.score > b.score;
  if (a.words != b.words) return a.words > b.words;
  if (a.trimmed_chars != b.trimmed_chars) return a.trimmed_chars < b.trimmed_chars;
  if (a.chars != b.chars) return a.chars < b.chars;
  return x.term < y.term;
}

// Moves pointers, not terms, so the pointers must be non-null and the terms must outlive the call.
void sort_prompt_terms(std::vector<const DictionaryTerm*>& terms) {
  std::stable_sort(terms.begin(), terms.end(),
                   [](const DictionaryTerm* x, const DictionaryTerm* y) { return compare_prompt_terms(*x, *y); });
}

std::string build_whisper_prompt(const std::vector<DictionaryTerm>& terms) {
  if (terms.empty()) {
    kCommandLog.info("Whisper prompt: built-in only ({} chars)", utf8::scalar_count(kBuiltinPromptTerms));
    return std::string(kBuiltinPromptTerms);
  }
  std::vector<const DictionaryTerm*> candidates;
  for (const DictionaryTerm& term : terms) {
    if (!text::trim_white_space(term.term).empty()) candidates.push_back(&term);
  }
  if (candidates.size() >= 2) sort_prompt_terms(candidates);

  std::string text(kBuiltinPromptTerms);
  std::size_t text_chars = utf8::scalar_count(text);
  std::unordered_set<std::string> seen;
  std::size_t appended = 0;
  for (const DictionaryTerm* candidate : candidates) {
    if (appended >= kPromptTermLimit) break;
    const std::string_view t = text::trim_white_space(candidate->term);
    // Spellings that differ only in case count as one term, and the better-ranked one stays:
    // "Metformin" goes before "metformin" because its capital adds 30 points.
    if (!seen.insert(text::lowercase_full(t)).second) continue;
    const std::size_t t_chars = utf8::scalar_count(t);
    // A term that does not fit is skipped: shorter ones after it may still fit.
    if (text_chars + 2 + t_chars > kPromptCharLimit) continue;
    // The 2 counted above is this separator. The built-in names take 217 of the 800 characters, so
    // a first term of 20 brings the total to 239.
    text += ", ";
    text += t;
    text_chars += 2 + t_chars;
    ++appended;
  }
  kCommandLog.info("Whisper prompt: selected {} of {} terms ({} chars, cap={} chars/{} terms)", appended, terms.size(),
                   text_chars, kPromptCharLimit, kPromptTermLimit);
  return text;
}

// Text that already fits keeps its own spacing; longer text is rebuilt item by item with ", "
// between items and empty items dropped. With a cap of 12, "Alpha, Beta, Gamma" becomes "Alpha,
// Beta" (11 characters), as the third item would make 18.
std::string cap_prompt_to_chars(std::string_view text, std::size_t cap) {
  if (cap == 0) return {};
  const std::string_view trimmed = text::trim_white_space(text);
  if (utf8::scalar_count(trimmed) <= cap) return std::string(trimmed);

  std::string result;
  std::size_t result_chars = 0;
  std::size_t start = 0;
  while (start <= trimmed.size()) {
    // With no comma left, the item runs to the end of the text and `start` moves past it, which
    // ends the loop.
    const std::size_t comma = std::min(trimmed.find(',', start), trimmed.size());
    const std::string_view item = text::trim_white_space(trimmed.substr(start, comma - start));
    start = comma + 1;
    if (item.empty()) continue;
    const std::size_t item_chars = utf8::scalar_count(item);
    const std::size_t needed = result.empty() ? item_chars : result_chars + 2 + item_chars;
    // Stops at the first item that doesn't fit instead of trying shorter ones, so the result is an
    // unbroken run from the front of the list.
    if (needed > cap) break;
    if (!result.empty()) result += ", ";
    result += item;
    result_chars = needed;
  }
  return result;
}

std::optional<std::string> build_initial_prompt(const PromptSource& source, std::size_t cap) {
  const std::optional<std::string>& terms = source.terms;
  if (!source.small_model) return terms;
  const std::optional<std::string>& small_terms = source.small_model_terms;
  if (!small_terms || !terms) return terms;
  // The built-in names are ASCII: 217 characters are 217 bytes.
  if (terms->size() <= kBuiltinPromptTerms.size() - 1 || !terms->starts_with(kBuiltinPromptTerms)) return terms;

  // What follows the built-in names is the user's part, once the joining comma and space are
  // removed.
  std::string_view user_terms = std::string_view(*terms).substr(kBuiltinPromptTerms.size());
  user_terms.remove_prefix(std::min(user_terms.find_first_not_of(','), user_terms.size()));
  user_terms = text::trim_white_space(user_terms);
  if (user_terms.empty()) return small_terms;

  // The user's terms and one separator are set aside first. With a cap of 600 and 150 characters
  // of user terms, 448 are left for the small-model text.
  const std::size_t reserved = utf8::scalar_count(user_terms) + 2;
  // The comparison keeps the unsigned subtraction from wrapping when the user's terms alone fill
  // the cap.
  const std::size_t budget = cap > reserved ? cap - reserved : 0;
  std::string base = cap_prompt_to_chars(*small_terms, budget);
  // No small-model item fitted. The user's terms may still be longer than the cap here;
  // capped_prompt cuts them.
  if (base.empty()) return std::string(user_terms);
  base += ", ";
  base += user_terms;
  return base;
}

std::optional<std::string> capped_prompt(const PromptSource& source, std::size_t cap) {
  const std::optional<std::string> prompt = build_initial_prompt(source, cap);
  if (!prompt) return std::nullopt;
  // Needed because build_initial_prompt can return the terms uncut, for instance for a model that
  // isn't small.
  std::string capped = cap_prompt_to_chars(*prompt, cap);
  if (capped.empty()) return std::nullopt;
  return capped;
}

std::optional<std::string> compose_chunk_prompt(const PromptSource& source,
                                                std::optional<std::string_view> previous_text, std::size_t cap,
                                                std::size_t tail) {
  std::optional<std::string> base = capped_prompt(source, cap);
  if (!previous_text) return base;
  const std::size_t chars = utf8::scalar_count(*previous_text);
  // Keeps the end, nearest to the coming speech: of 300 characters with a tail of 200, the first
  // 100 are skipped, even if that splits a word. Trimming can shorten it further.
  const std::string_view tail_text =
      text::trim_white_space(chars > tail ? utf8::skip_chars(*previous_text, chars - tail) : *previous_text);
  if (tail_text.empty()) return base;
  // Without a base the tail is the whole prompt. With one, the result can reach `cap` + 1 + `tail`
  // characters.
  if (!base) return std::string(tail_text);
  *base += ' ';
  *base += tail_text;
  return base;
}

}  // namespace ferrowhistle::whisper

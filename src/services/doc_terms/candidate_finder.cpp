/*
 * Finds likely names, case names, acronyms and unusual words in document pages and ranks them.
 * add_page splits a page into tokens, classes each by its letter case and adds what it finds to
 * tallies shared by all pages. finish_candidates then filters and sorts those tallies. It should
 * run after the last page, because the filter asks whether a word was also seen in lower case,
 * which a later page can still change.
 */
#include "services/doc_terms/candidate_finder.h"

#include <algorithm>
#include <array>

#include "services/doc_terms/candidate_tokens.h"
#include "services/vocabulary/word_tests.h"
#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::doc_terms {
namespace {

// In bytes, on each side of the term.
constexpr std::size_t kSnippetContext = 60;
// Both limits are inclusive: seven tokens, particles included, and five capitalised words are
// still accepted as one name.
constexpr std::size_t kMaxNameRunTokens = 7;
constexpr int kMaxNameRunCapitalised = 5;

// Compared with the token as written, so these are in capitals; the two lists below are compared
// in lower case.
constexpr std::array<std::string_view, 42> kAcronymStopWords = {
    "AM", "PM", "OK", "II", "III", "IV", "VI", "VII", "VIII", "IX", "XI", "XII", "MR",  "MRS",
    "MS", "DR", "ST", "NO", "RE",  "CC", "FW", "FWD", "TO",   "OF", "IN", "ON",  "AT",  "IS",
    "IT", "BE", "BY", "OR", "AN",  "AS", "IF", "SO",  "WE",   "US", "MY", "THE", "AND", "FOR"};

constexpr std::array<std::string_view, 30> kNameStopWords = {
    "january",   "february", "march",     "april",    "may",    "june",    "july",      "august",
    "september", "october",  "november",  "december", "monday", "tuesday", "wednesday", "thursday",
    "friday",    "saturday", "sunday",    "mr",       "mrs",    "ms",      "dr",        "i",
    "dear",      "regards",  "sincerely", "thanks",   "page",   "re"};

constexpr std::array<std::string_view, 13> kNameParticles = {"&",  "and", "van", "von", "der", "den", "of",
                                                             "de", "la",  "le",  "du",  "da",  "di"};

// Letters that text recognition mistakes for others, in the order they are tried.
std::string_view ocr_lookalikes(char letter) {
  // The pairs hold in both directions: 'u' gives "v" and 'v' gives "u". A new pair needs both
  // entries, or a misreading is recognised one way only.
  switch (letter) {
    case 'a':
      return "o";
    case 'b':
      return "h";
    case 'c':
      return "eo";
    case 'e':
      return "co";
    case 'f':
      return "t";
    case 'g':
      return "pq";
    case 'h':
      return "b";
    case 'i':
      return "lt";
    case 'l':
      return "it";
    case 'o':
      return "ace";
    case 'p':
      return "g";
    case 'q':
      return "g";
    case 't':
      return "fil";
    case 'u':
      return "v";
    case 'v':
      return "u";
    default:
      return "";
  }
}

template <std::size_t N>
bool holds(const std::array<std::string_view, N>& list, std::string_view word) {
  return std::ranges::find(list, word) != list.end();
}

bool is_a_to_z(std::string_view word) { return std::ranges::all_of(word, text::is_ascii_lower); }

// Multiplies the count in the ranking; the kind "word" falls through to 1.
std::uint64_t kind_weight(std::string_view kind) {
  if (kind == "name") return 2;
  if (kind == "acronym") return 3;
  if (kind == "case") return 4;
  return 1;
}

std::size_t letter_count(std::string_view token) {
  std::size_t letters = 0;
  for (const char32_t c : utf8::decode_all(token)) letters += text::is_alphabetic(c) ? 1 : 0;
  return letters;
}

// One letter with digits, as in "B2", is left alone, while "Sm1th" has four letters and a digit
// and is taken for a misreading.
bool looks_misread(std::string_view token) {
  return std::ranges::any_of(token, text::is_ascii_digit) && letter_count(token) >= 2;
}

// A recognised word one look-alike letter away from a known word is taken for a misreading.
bool is_lookalike_of_known_word(const std::string& key) {
  // Tries one replaced letter at a time: "tbe" turns into "the" at its second letter.
  std::string variant = key;
  for (std::size_t i = 0; i < key.size(); ++i) {
    for (const char replacement : ocr_lookalikes(key[i])) {
      variant[i] = replacement;
      if (vocabulary::is_english_word(variant)) return true;
    }
    // Put back before moving on, so that variants differ from the key in one place only.
    variant[i] = key[i];
  }
  return false;
}

std::string snippet_around(std::string_view text, std::size_t start, std::size_t end) {
  // The comparison keeps the unsigned subtraction from wrapping near the start of the text. Both
  // ends then move outwards past UTF-8 continuation bytes, so a snippet does not begin or end
  // inside a character.
  std::size_t from = start > kSnippetContext ? start - kSnippetContext : 0;
  while (from > 0 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) --from;
  std::size_t to = std::min(end + kSnippetContext, text.size());
  while (to < text.size() && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80) ++to;
  // Splitting and joining turns line breaks and wide gaps into single spaces. The dots are added
  // only on a side where text was cut off.
  std::string snippet = text::join_words(text::split_words(text.substr(from, to - from)));
  if (from > 0) snippet.insert(0, "...");
  if (to < text.size()) snippet += "...";
  return snippet;
}

}  // namespace

nlohmann::ordered_json to_json(const DocCandidate& candidate) {
  return {{"term", candidate.term},         {"kind", candidate.kind},
          {"count", candidate.count},       {"files", candidate.files},
          {"snippets", candidate.snippets}, {"always_on", candidate.always_on},
          {"in_sets", candidate.in_sets},   {"ocr", candidate.ocr}};
}

// The keys passed to finish_candidates have to be made the same way, or known terms are not
// recognised.
std::string candidate_key(std::string_view term) { return text::lowercase_full(term); }

bool is_common_word(std::string_view word) {
  const std::string lowered = text::lowercase_full(word);
  // A word with a digit, an accent or an apostrophe is not common, whatever the word list holds.
  if (!is_a_to_z(lowered)) return false;
  // One and two letters count as common without asking the list.
  if (lowered.size() <= 2) return true;
  return vocabulary::is_english_word(lowered);
}

std::uint64_t CandidateFinder::add_page(const DocPage& page, std::uint64_t file) {
  const std::vector<DocToken> tokens = tokenize_page(page.text);
  std::vector<CaseShape> shapes;
  shapes.reserve(tokens.size());
  for (const auto& token : tokens) {
    shapes.push_back(case_shape(token.text));
    // Filled for the whole page before the walk below, and also from tokens that the walk skips.
    if (shapes.back() == CaseShape::Lower) lowercase_seen_.insert(text::lowercase_full(token.text));
  }
  const auto lower_of = [&](std::size_t k) { return text::lowercase_full(tokens[k].text); };
  std::size_t i = 0;
  while (i < tokens.size()) {
    const DocToken& token = tokens[i];
    // In a line of capitals the case of a word tells nothing. An abbreviation cannot start a run,
    // but can stand inside one.
    if (token.in_caps_line || token.is_abbrev) {
      ++i;
      continue;
    }
    switch (shapes[i]) {
      case CaseShape::Lower:
        // Unusual words need at least five letters, all a to z.
        if (utf8::scalar_count(token.text) >= 5 && is_a_to_z(token.text) && !vocabulary::is_english_word(token.text)) {
          add_candidate(token.text, "word", page.text, token.start, token.end, page.ocr, file);
        }
        ++i;
        continue;
      case CaseShape::Other:
        ++i;
        continue;
      case CaseShape::AllCaps: {
        const std::size_t chars = utf8::scalar_count(token.text);
        // Between two and ten characters with at least two letters, so a single letter followed by
        // digits is not enough.
        if (letter_count(token.text) >= 2 && chars >= 2 && chars <= 10 && !holds(kAcronymStopWords, token.text)) {
          add_candidate(token.text, "acronym", page.text, token.start, token.end, page.ocr, file);
        }
        ++i;
        continue;
      }
      case CaseShape::Capitalised:
        break;
    }
    // A run of capitalised words, joined by particles and "v.", up to punctuation or a new sentence.
    std::size_t last = i;
    // Where the walk goes on; it stays at the end of the page if nothing stops the run. last moves
    // only onto capitalised words, so in "Bank of England and" the closing particle stays outside
    // the name.
    std::size_t resume = tokens.size();
    for (std::size_t j = i + 1; j < tokens.size(); ++j) {
      // Punctuation is looked for on the token before, so a comma ends the run after the word it
      // follows.
      if (tokens[j - 1].punct_after || tokens[j].in_caps_line || tokens[j].sentence_start) {
        resume = j;
        break;
      }
      if (shapes[j] == CaseShape::Capitalised) {
        last = j;
      } else if (!tokens[j].is_abbrev && !holds(kNameParticles, lower_of(j))) {
        resume = j;
        break;
      }
    }
    // Drops stop words from the end, and the inner loop then steps back over particles: "Smith and
    // Monday" shrinks to "Smith".
    while (last > i && holds(kNameStopWords, lower_of(last))) {
      --last;
      while (last > i && shapes[last] != CaseShape::Capitalised) --last;
    }
    std::size_t start = i;
    bool found = true;
    // At the start of a sentence or line the capital may come from the position alone. "In Berlin"
    // therefore starts at "Berlin", and a common word with no capitalised word after it gives
    // nothing.
    if ((token.sentence_start || token.line_start) &&
        (is_common_word(token.text) || holds(kNameStopWords, lower_of(i)))) {
      found = false;
      for (std::size_t k = i + 1; k <= last; ++k) {
        if (shapes[k] == CaseShape::Capitalised) {
          start = k;
          found = true;
          break;
        }
      }
    }
    // The difference is one less than the number of tokens: eight tokens give 7 and are refused.
    if (found && last - start >= kMaxNameRunTokens) found = false;
    if (found) {
      const auto capitalised =
          std::count(shapes.begin() + static_cast<std::ptrdiff_t>(start),
                     shapes.begin() + static_cast<std::ptrdiff_t>(last) + 1, CaseShape::Capitalised);
      if (capitalised > kMaxNameRunCapitalised) found = false;
    }
    if (found && page.ocr) {
      // One token that looks misread discards the whole run, not just that token.
      for (std::size_t k = start; k <= last && found; ++k) found = !looks_misread(tokens[k].text);
    }
    if (found) {
      if (start == last) {
        // Inside a sentence a lone "Monday" gets this far and is dropped here.
        if (!holds(kNameStopWords, lower_of(start))) {
          add_candidate(tokens[start].text, "name", page.text, tokens[start].start, tokens[start].end, page.ocr, file);
        }
      } else {
        // Rebuilt from the tokens with single spaces, whatever stood between them on the page. An
        // abbreviation gets its full stop back and makes the run a case, as in "Smith v. Jones".
        std::string term;
        bool is_case = false;
        for (std::size_t k = start; k <= last; ++k) {
          if (k > start) term.push_back(' ');
          term.append(tokens[k].text);
          if (tokens[k].is_abbrev) {
            term.push_back('.');
            is_case = true;
          }
        }
        add_candidate(term, is_case ? "case" : "name", page.text, tokens[start].start, tokens[last].end, page.ocr,
                      file);
      }
    }
    // Goes on after the whole run, so trimmed stop words and rejected runs are not examined again.
    i = std::max(resume, i + 1);
  }
  return tokens.size();
}

void CandidateFinder::add_candidate(std::string_view term, std::string_view kind, std::string_view page_text,
                                    std::size_t start, std::size_t end, bool ocr, std::uint64_t file) {
  // The first occurrence fixes the spelling and the kind; later ones in another case only add to
  // the counts.
  auto [it, inserted] = tallies_.try_emplace(candidate_key(term));
  Tally& tally = it->second;
  if (inserted) {
    tally.term = std::string(term);
    tally.kind = std::string(kind);
  }
  ++tally.count;
  if (!ocr) ++tally.plain_count;
  const bool new_file = tally.file_ids.insert(file).second;
  // Keeps at most two snippets, the second only from a file where the term is new.
  if (tally.snippets.empty() || (tally.snippets.size() == 1 && new_file)) {
    tally.snippets.push_back(snippet_around(page_text, start, end));
  }
}

bool CandidateFinder::keeps(const std::string& key, const Tally& tally) const {
  if (tally.kind == "name") {
    const std::vector<std::string_view> words = text::split_words(tally.term);
    if (words.size() == 1) {
      // A capitalised common word needs two occurrences and no lower-case one: "Rose" twice is
      // kept, unless "rose" also appears somewhere.
      if (is_common_word(tally.term)) return !lowercase_seen_.contains(key) && tally.count >= 2;
      return true;
    }
    // Particles pass this test, so only the capitalised words decide. If each is common and also
    // appears in lower case, the phrase has to occur twice.
    const bool all_common_and_seen = std::ranges::all_of(words, [&](std::string_view word) {
      return case_shape(word) != CaseShape::Capitalised ||
             (is_common_word(word) && lowercase_seen_.contains(text::lowercase_full(word)));
    });
    return !all_common_and_seen || tally.count >= 2;
  }
  if (tally.kind == "acronym") {
    return !(is_common_word(tally.term) && lowercase_seen_.contains(key)) || tally.count >= 2;
  }
  // Seen once and only through text recognition, a word is dropped if one look-alike letter makes
  // it a known word. A second sighting or a plain page is enough to keep it.
  if (tally.kind == "word" && tally.plain_count == 0 && tally.count == 1) return !is_lookalike_of_known_word(key);
  return true;
}

std::vector<DocCandidate> CandidateFinder::finish_candidates(
    const std::unordered_set<std::string>& always_on_keys,
    const std::unordered_map<std::string, std::vector<std::string>>& set_names_by_key) const {
  struct Ranked {
    std::uint64_t score;
    DocCandidate candidate;
  };
  std::vector<Ranked> ranked;
  for (const auto& [key, tally] : tallies_) {
    if (!keeps(key, tally)) continue;
    DocCandidate candidate{.term = tally.term,
                           .kind = tally.kind,
                           .count = tally.count,
                           .files = tally.file_ids.size(),
                           .snippets = tally.snippets,
                           .always_on = always_on_keys.contains(key),
                           .in_sets = {},
                           .ocr = tally.plain_count == 0};
    if (const auto sets = set_names_by_key.find(key); sets != set_names_by_key.end()) candidate.in_sets = sets->second;
    // A case seen twice in one file scores 2 * 4 + 1 = 9 and comes before a name seen three times
    // in two files, 3 * 2 + 2 = 8.
    ranked.push_back({tally.count * kind_weight(tally.kind) + candidate.files, std::move(candidate)});
  }
  // Ties go by the term's bytes, so the result does not depend on the order in which tallies_ is
  // walked.
  std::ranges::sort(ranked, [](const Ranked& a, const Ranked& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.candidate.term < b.candidate.term;
  });
  std::vector<DocCandidate> candidates;
  for (auto& entry : ranked) {
    // Applied after sorting, so the lowest scores are what is cut.
    if (candidates.size() == kMaxCandidates) break;
    candidates.push_back(std::move(entry.candidate));
  }
  return candidates;
}

}  // namespace ferrowhistle::doc_terms

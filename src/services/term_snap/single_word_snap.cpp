/*
 * Decides what one heard word becomes: nothing, or a replacement term. The index's memo is asked
 * first. On a miss the word passes guards for known words, then an analysis of whether it looks
 * like an inflected, derived or British-spelt English word, and that outcome limits which
 * replacements are accepted. Spelling searches follow, over the term words and then the specialty
 * words; the sound lookup comes last and only for words the analysis left free. The order matters
 * because a clear spelling match that the outcome refuses ends the decision.
 */
#include "services/term_snap/single_word_snap.h"

#include <algorithm>
#include <array>
#include <variant>
#include <vector>

#include "services/term_snap/snap_candidates.h"
#include "services/vocabulary/edit_distance.h"
#include "services/vocabulary/preloaded_term_words.h"
#include "util/text_case.h"
#include "util/text_replace.h"

namespace ferrowhistle::term_snap {
namespace {

using vocabulary::WordLists;

struct InflectionSuffix {
  std::string_view suffix;
  std::size_t min_stem;
};

// The order decides which ending is reported. With "assessment" listed, "assessments" matches "s"
// before "ments" is reached, and "s" bars every replacement where "ments" would accept one with
// the same ending. In the other direction, "ations" has to precede "ions" and "s".
constexpr std::array<InflectionSuffix, 20> kInflectionSuffixes{{
    {"ations", 5}, {"ation", 5}, {"ators", 5}, {"ator", 5}, {"ions", 5}, {"ion", 5}, {"ers", 5},
    {"er", 5},     {"ings", 4},  {"ing", 4},   {"ed", 4},   {"d", 4},    {"es", 4},  {"s", 4},
    {"ly", 4},     {"ness", 6},  {"ments", 6}, {"ment", 6}, {"ives", 5}, {"ive", 5},
}};

constexpr std::array<std::string_view, 26> kDerivationSuffixes{
    "s",    "es",    "ed", "d",  "ing",  "er", "ers", "r",     "rs",     "ion", "ions", "ive", "able",
    "ment", "ments", "ly", "al", "ness", "or", "ors", "ation", "ations", "ant", "ance", "ity", "ic"};

constexpr std::array<std::string_view, 8> kInflectionProbeSuffixes{"ing", "er", "ers", "ed", "ion", "ions", "s", "es"};

struct Respelling {
  std::string_view british;
  std::string_view american;
};

constexpr std::array<Respelling, 24> kBritishSuffixRespellings{{
    {"isations", "izations"}, {"isation", "ization"}, {"ising", "izing"},       {"ised", "ized"},
    {"ises", "izes"},         {"ise", "ize"},         {"ysing", "yzing"},       {"ysed", "yzed"},
    {"yses", "yzes"},         {"yse", "yze"},         {"ogue", "og"},           {"ogues", "ogs"},
    {"aemia", "emia"},        {"oea", "ea"},          {"lled", "led"},          {"lling", "ling"},
    {"ller", "ler"},          {"llor", "lor"},        {"llors", "lors"},        {"llers", "lers"},
    {"udgement", "udgment"},  {"ractise", "ractice"}, {"ractised", "racticed"}, {"ractising", "racticing"},
}};

constexpr std::array<Respelling, 14> kBritishInfixRespellings{{
    {"haem", "hem"},
    {"paed", "ped"},
    {"anaes", "anes"},
    {"aesth", "esth"},
    {"gynaec", "gynec"},
    {"oedem", "edem"},
    {"oesoph", "esoph"},
    {"foet", "fet"},
    {"rrhoe", "rrhe"},
    {"aetiol", "etiol"},
    {"orthopaed", "orthoped"},
    {"caes", "ces"},
    {"leukaem", "leukem"},
    {"glycaem", "glycem"},
}};

// Words the snap keeps away from: common drug-class and procedure words near many terms.
constexpr std::array<std::string_view, 4> kNeverSnapped{"statin", "statins", "cannulation", "cannulations"};

// Endings whose replacement must carry the same ending.
constexpr std::array<std::string_view, 11> kKeptEndings{"ations", "ation", "ators", "ator", "ions", "ion",
                                                        "ments",  "ment",  "ness",  "ives", "ive"};

bool is_vowel_or_y(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y'; }
bool is_vowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

template <std::size_t N>
bool is_one_of(std::string_view word, const std::array<std::string_view, N>& list) {
  return std::ranges::find(list, word) != list.end();
}

bool in_lexicon(const WordLists& lists, std::string_view word) { return lists.is_listed_english_word(word); }

std::string joined(std::string_view a, std::string_view b) {
  std::string out;
  out.reserve(a.size() + b.size());
  out.append(a).append(b);
  return out;
}

bool is_subsequence(std::string_view letters, std::string_view in) {
  std::size_t at = 0;
  for (char c : in) {
    if (at < letters.size() && letters[at] == c) ++at;
  }
  return at == letters.size();
}

// The real-word analysis: no inflection (free), a real word (blocked), or an ending that the
// replacement has to share.
struct Free {};
struct Blocked {};
struct Ending {
  std::string_view ending;
};
using SuffixOutcome = std::variant<Free, Blocked, Ending>;

// An inflected word gives way only to a replacement that keeps its form: "ation" needs a term in
// "ation", while "er" and "ers" accept "or" or "ors". The endings are lowercase, so the
// replacement is lowercased before the comparison.
bool outcome_allows(const SuffixOutcome& outcome, std::string_view replacement) {
  if (std::holds_alternative<Free>(outcome)) return true;
  if (std::holds_alternative<Blocked>(outcome)) return false;
  const std::string_view ending = std::get<Ending>(outcome).ending;
  const std::string lower = text::ascii_lowercase(replacement);
  if (is_one_of(ending, kKeptEndings)) return lower.ends_with(ending);
  if (ending == "er" || ending == "ers") {
    return (lower.size() >= 2 && lower.ends_with("or")) || (lower.size() >= 3 && lower.ends_with("ors"));
  }
  return false;  // a real plural, past tense, participle or adverb is never replaced
}

bool is_english_or_inflected(const WordLists& lists, std::string_view word) {
  return lists.is_english_word(word) || english_inflection_suffix(lists, word).has_value();
}

struct Analysis {
  SuffixOutcome outcome;
  // True only together with Free; it lets decide_single_word go on to the sound lookup.
  bool fallback_permitted;
};

Analysis analyse_real_word(const WordLists& lists, std::string_view word) {
  if (const auto ending = english_inflection_suffix(lists, word)) {
    return {Ending{*ending}, false};
  }
  // Two or more listed forms, such as the word plus "ing" and plus "ion", show that the word is a
  // stem in use. The test is skipped when the word plus "e" is listed: "intubating" and
  // "intubation" belong to "intubate" and would otherwise vouch for the fragment "intubat".
  if (!in_lexicon(lists, joined(word, "e"))) {
    const auto probes = std::ranges::count_if(kInflectionProbeSuffixes,
                                              [&](std::string_view s) { return in_lexicon(lists, joined(word, s)); });
    if (probes >= 2) return {Blocked{}, false};
  }
  for (const Respelling& pair : kBritishSuffixRespellings) {
    if (!word.ends_with(pair.british)) continue;
    const std::string american = joined(word.substr(0, word.size() - pair.british.size()), pair.american);
    // The respelling may itself be inflected: "catheterising" becomes "catheterizing", which
    // counts once "catheterize" is listed.
    if (is_english_or_inflected(lists, american)) return {Blocked{}, false};
  }
  // Collects all the infix replacements, because the loop tests each pair alone on the original
  // word; a word with two British infixes matches its American form only after both are replaced.
  std::string running(word);
  for (const Respelling& pair : kBritishInfixRespellings) {
    if (word.find(pair.british) != std::string_view::npos) {
      std::string respelled(word);
      text::replace_all(respelled, pair.british, pair.american);
      if (is_english_or_inflected(lists, respelled)) return {Blocked{}, false};
    }
    text::replace_all(running, pair.british, pair.american);
  }
  if (running != word && is_english_or_inflected(lists, running)) return {Blocked{}, false};
  return {Free{}, true};
}

// Infers an unlisted stem from its relatives: at least two other suffixes must form listed words
// on it, one of them a core suffix such as "ed" or "ion". For "cannulates" with the stem
// "cannulat", listed "cannulated" and "cannulation" are enough.
bool has_derivation_family(const WordLists& lists, std::string_view word, std::string_view stem,
                           std::string_view ending) {
  std::size_t family = 0;
  bool has_core = false;
  for (std::string_view f : kDerivationSuffixes) {
    if (f == ending) continue;
    auto forms_word = [&](const std::string& form) { return form != word && in_lexicon(lists, form); };
    bool member = forms_word(joined(stem, f));
    if (!member && stem.ends_with('e') && is_vowel_or_y(f.front())) {
      member = forms_word(joined(stem.substr(0, stem.size() - 1), f));
    }
    if (!member) continue;
    ++family;
    has_core = has_core || f == "s" || f == "es" || f == "ed" || f == "ing" || f == "ion" || f == "ions" ||
               f == "ation" || f == "ations";
  }
  return family >= 2 && has_core;
}

bool ending_fits(std::string_view word, const InflectionSuffix& rule) {
  if (!word.ends_with(rule.suffix)) return false;
  const std::string_view stem = word.substr(0, word.size() - rule.suffix.size());
  if (stem.size() < rule.min_stem) return false;
  // Without the "e" condition "beard" would read as "bear" plus "d". The "d" rule serves stems too
  // short for "ed": "cured" minus "ed" leaves "cur", under the minimum of 4, but minus "d" it
  // leaves "cure".
  return rule.suffix != "d" || stem.ends_with('e');
}

}  // namespace

// Takes the first rule, in table order, whose stem is listed or, for four of the endings, has a
// derivation family. The result points to a string literal in the table, so it stays valid after
// the word's own text is gone.
std::optional<std::string_view> english_inflection_suffix(const WordLists& lists, std::string_view word) {
  for (const InflectionSuffix& rule : kInflectionSuffixes) {
    if (!ending_fits(word, rule)) continue;
    const std::string_view e = rule.suffix;
    const std::string_view t = word.substr(0, word.size() - e.size());

    std::vector<std::string> stems{std::string(t)};
    // Restores letters the ending may have replaced: "dilution" leaves "dilut", listed as
    // "dilute", and "intubation" leaves "intub", listed as "intubate".
    if (is_vowel_or_y(e.front())) {
      stems.push_back(joined(t, "e"));
      stems.push_back(joined(t, "ate"));
    }
    if (t.ends_with('i') && (e.front() == 'e' || e == "ly" || e == "ness" || e == "ment" || e == "ments")) {
      stems.push_back(joined(t.substr(0, t.size() - 1), "y"));
    }
    if ((e == "ed" || e == "er" || e == "ing" || e == "ers" || e == "ings") && t.size() >= 2 &&
        t[t.size() - 1] == t[t.size() - 2]) {
      stems.emplace_back(t.substr(0, t.size() - 1));
    }
    if (std::ranges::any_of(stems, [&](const std::string& s) { return in_lexicon(lists, s); })) {
      return e;
    }

    if (e != "s" && e != "es" && e != "ed" && e != "ing") continue;
    std::vector<std::string> second{std::string(t)};
    if (is_vowel_or_y(e.front())) second.push_back(joined(t, "e"));
    // Passes over a stem that differs from a listed word only by a final "e", since its relatives
    // belong to that word. With "cannulate" listed, "cannulats" must not count as real just
    // because "cannulated" and "cannulating" exist.
    for (const std::string& c : second) {
      if (c.ends_with('e')) {
        const std::string_view bare = std::string_view(c).substr(0, c.size() - 1);
        if (bare.size() >= 4 && in_lexicon(lists, bare)) continue;
      } else if (in_lexicon(lists, joined(c, "e"))) {
        continue;
      }
      if (has_derivation_family(lists, word, c, e)) return e;
    }
  }
  return std::nullopt;
}

bool first_letters_compatible(std::string_view word, std::string_view candidate) {
  if (word.empty() || candidate.empty()) return false;
  const char a = word.front();
  const char b = candidate.front();
  auto both_in = [&](std::string_view set) {
    return set.find(a) != std::string_view::npos && set.find(b) != std::string_view::npos;
  };
  // The pairs do not chain: c goes with k and with s, but k does not go with s. Here "y" is not a
  // vowel.
  return a == b || both_in("ck") || both_in("cs") || both_in("fp") || (is_vowel(a) && is_vowel(b));
}

// Refuses a candidate that contains the word or is contained in it, equal words included. One
// added final "e" is exempt: "amlodipin" may become "amlodipine", but "metoprol" may not become
// "metoprolol".
bool is_plausible_spelling_snap(std::string_view word, std::string_view candidate) {
  if (candidate.find(word) != std::string_view::npos &&
      !(candidate.size() == word.size() + 1 && candidate.starts_with(word) && candidate.back() == 'e')) {
    return false;
  }
  if (word.find(candidate) != std::string_view::npos) return false;
  return first_letters_compatible(word, candidate);
}

// Returns the first candidate at the smallest distance, marked ambiguous when another ties with
// it. With 8 letters and q = 5 one edit is allowed, but a candidate that holds all 8 letters in
// order may be up to 10 long, as its 2 extra letters do not exceed 10 / 5.
std::optional<SpellingMatch> nearest_term_by_spelling(std::string_view word, const WordsByLength& groups,
                                                      std::size_t q) {
  const std::size_t n = word.size();
  const std::size_t g = n / q;
  // A longer word may hold the heard letters in order with a few letters more.
  auto within_subsequence_reach = [&](std::size_t length) {
    return length > n && length - n <= std::max<std::size_t>(length / q, 1);
  };
  std::size_t highest = n + g;
  for (std::size_t length = n + 1; length + 1 <= 2 * n; ++length) {
    if (within_subsequence_reach(length)) highest = std::max(highest, length);
  }

  std::optional<SpellingMatch> best;
  for (auto it = groups.lower_bound(n > g ? n - g : 0); it != groups.end() && it->first <= highest; ++it) {
    const std::size_t length = it->first;
    for (const std::string& candidate : it->second) {
      // Runs before the distance test, so a candidate with an incompatible first letter counts
      // neither as a match nor as a tie.
      if (!first_letters_compatible(word, candidate)) continue;
      std::size_t distance = 0;
      if (const auto d = vocabulary::bounded_edit_distance(word, candidate, g)) {
        distance = *d;
      } else if (within_subsequence_reach(length) && is_subsequence(word, candidate)) {
        distance = length - n;
      } else {
        continue;
      }
      if (!best || distance < best->distance) {
        best = SpellingMatch{candidate, distance, false};
      } else if (distance == best->distance) {
        best->ambiguous = true;
      }
    }
  }
  return best;
}

// Tells whether another drug name lies at least as near to the heard word as the chosen candidate,
// which would make the snap a guess between drugs. Names that are term words themselves do not
// count. The check is off unless index.drug_guard is set.
bool has_near_drug_name(const TermSnapIndex& index, std::string_view word, std::string_view candidate,
                        std::size_t distance) {
  if (!index.drug_guard) return false;
  const std::size_t n = word.size();
  const auto& groups = index.lists().drug_names_by_length();
  for (auto it = groups.lower_bound(n > distance ? n - distance : 0); it != groups.end() && it->first <= n + distance;
       ++it) {
    for (std::string_view name : it->second) {
      if (name == candidate || index.term_words.contains(name)) continue;
      if (vocabulary::bounded_edit_distance(word, name, distance)) return true;
    }
  }
  return false;
}

// Searches with q = 4, so an 8-letter word may differ by two edits here but by one in the main
// search. A strictly nearer word among the index's term words cancels the choice; at equal
// distance the specialty word stands.
std::optional<std::string> snap_to_specialty_word(const TermSnapIndex& index, std::string_view word) {
  if (word.size() < 7 || !index.preferred_terms) return std::nullopt;
  if (index.lists().is_suffix_variant_known(index.term_word_view(), word)) return std::nullopt;
  const auto preferred = nearest_term_by_spelling(word, index.preferred_words_by_length, 4);
  if (!preferred || preferred->ambiguous || !is_plausible_spelling_snap(word, preferred->word)) {
    return std::nullopt;
  }
  const auto own = nearest_term_by_spelling(word, index.term_words_by_length, 4);
  if (own && own->distance < preferred->distance) return std::nullopt;
  if (has_near_drug_name(index, word, preferred->word, preferred->distance)) return std::nullopt;
  const auto it = index.preferred_terms->find(preferred->word);
  if (it == index.preferred_terms->end()) return std::nullopt;
  return it->second;
}

namespace {

std::optional<std::string> decide_single_word(const TermSnapIndex& index, std::string_view word, bool stand_alone) {
  const WordLists& lists = index.lists();
  if (word.size() < 6 || is_one_of(word, kNeverSnapped)) return std::nullopt;
  if (lists.is_english_word(word) || lists.is_drug_name(word) || lists.is_specialty_term_word(word)) {
    return std::nullopt;
  }
  if (index.drug_guard && vocabulary::is_preloaded_term_word(index.term_word_view(), word)) return std::nullopt;

  const Analysis analysis = analyse_real_word(lists, word);

  if (!index.term_and_alternative_words.contains(word)) {
    const auto nearest = nearest_term_by_spelling(word, index.term_words_by_length, 5);
    if (nearest && !nearest->ambiguous && is_plausible_spelling_snap(word, nearest->word) &&
        !has_near_drug_name(index, word, nearest->word, nearest->distance)) {
      const auto it = index.term_words.find(nearest->word);
      // A clear spelling match settles the matter: if the outcome refuses it, neither the
      // specialty search nor the sound lookup gets a turn. An ambiguous or implausible match falls
      // through to them instead.
      if (it == index.term_words.end() || !outcome_allows(analysis.outcome, it->second)) {
        return std::nullopt;
      }
      return it->second;
    }
    if (auto specialty = snap_to_specialty_word(index, word);
        specialty && outcome_allows(analysis.outcome, *specialty)) {
      return specialty;
    }
  }

  if (analysis.fallback_permitted && index.drug_guard && stand_alone && word.size() >= 7 &&
      may_snap_word(index, word)) {
    if (auto found = cached_snap_lookup(index, word, false)) return std::move(found->replacement);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> snap_inflected_word(const TermSnapIndex& index, std::string_view word, bool stand_alone) {
  // There are two memos because the sound lookup depends on stand_alone, so the same word can end
  // differently. A decision to leave the word alone is stored as well.
  auto& memo = stand_alone ? index.word_decisions.snapped_stand_alone : index.word_decisions.snapped;
  if (auto known = memo.find(word)) return std::move(*known);
  auto result = decide_single_word(index, word, stand_alone);
  memo.store(word, result);
  return result;
}

}  // namespace ferrowhistle::term_snap

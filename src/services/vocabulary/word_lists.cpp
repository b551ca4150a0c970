/*
 * Decides whether a word is real, and so must be left alone, from texts that the sources lend. The
 * first call of a getter scans or parses its text and keeps the result; the tests are layered on
 * top: exact lookup, then English endings, then the term words of the caller's view, then swapped
 * endings. may_snap_word joins them and allows a change only when each one says no. The view comes
 * with each call and nothing from it is stored. Apart from drug names and alternative phrases,
 * lookups are exact, so words must arrive in lowercase.
 */
#include "services/vocabulary/word_lists.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <utility>

#include "core/log.h"
#include "services/vocabulary/ascii_words.h"
#include "services/vocabulary/lazy_value.h"
#include "services/vocabulary/list_text.h"
#include "services/vocabulary/preloaded_term_words.h"
#include "services/vocabulary/word_slots.h"
#include "util/text_case.h"

namespace ferrowhistle::vocabulary {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::vocabulary"};

struct SuffixRule {
  std::string_view suffix;
  std::string_view replacement;
  bool undouble;  // also try the stem without a doubled last letter (hopping -> hopp -> hop)
};

// "ing" and "ed" each stand twice because "making" needs its "e" back ("mak" + "e") while
// "walking" does not. The first hit ends the search with true, so the order changes only the cost.
constexpr std::array<SuffixRule, 12> kEnglishSuffixRules{{
    {"ies", "y", false},
    {"ied", "y", false},
    {"ing", "", true},
    {"ing", "e", false},
    {"es", "", false},
    {"ed", "", true},
    {"ed", "e", false},
    {"ly", "", false},
    {"ers", "", false},
    {"er", "", false},
    {"s", "", false},
    {"d", "", false},
}};

// Each entry serves both as an ending to take off and as one to put on. Endings overlap: a word in
// "ations" also matches "ions" and "s", and each of the three stems is tried.
constexpr std::array<std::string_view, 22> kSuffixSwaps{
    "ations", "ation", "ating", "ated", "ates", "ate", "ator", "ants", "ant",  "ance", "ions",
    "ion",    "ive",   "ing",   "ed",   "es",   "s",   "al",   "ic",   "ical", "ity",  "ism"};

// Shorter stems would match by chance. "used" minus "ed" leaves "us" and is skipped, but minus "d"
// it leaves "use", which is looked up. The undoubling step also relies on this minimum when it
// reads the last two letters.
constexpr std::size_t kMinSuffixStem = 3;

// Calls fn(std::string_view) with stem + suffix, without allocating for ordinary word lengths.
template <class Fn>
bool with_joined(std::string_view stem, std::string_view suffix, Fn&& fn) {
  // Left uninitialized, since fn sees only the bytes copied in. The view dies with this call, so
  // fn must not keep it.
  std::array<char, 96> buffer;
  if (stem.size() + suffix.size() <= buffer.size()) {
    stem.copy(buffer.data(), stem.size());
    suffix.copy(buffer.data() + stem.size(), suffix.size());
    return fn(std::string_view(buffer.data(), stem.size() + suffix.size()));
  }
  std::string joined;
  joined.reserve(stem.size() + suffix.size());
  joined.append(stem).append(suffix);
  return fn(std::string_view(joined));
}

void add_lowercase_words(std::string_view text, WordSet& out) {
  for_each_ascii_word(text, [&](std::string_view word) { out.insert(text::ascii_lowercase(word)); });
}

bool known_term_word(const TermWordView& view, std::string_view word) {
  return view.known_term_words != nullptr && view.known_term_words->contains(word);
}

// Walks all the phrases on each call, as the map is keyed by whole phrases. Whole words are
// compared: "heart" is found in "heart attack", "hear" is not.
bool is_alternative_phrase_word(const TermWordView& view, std::string_view word) {
  if (view.alternative_phrases == nullptr) return false;
  for (const auto& [phrase, term] : *view.alternative_phrases) {
    bool found = false;
    for_each_ascii_word(phrase, [&](std::string_view part) { found = found || text::ascii_iequals(part, word); });
    if (found) return true;
  }
  return false;
}

}  // namespace

struct WordLists::Impl {
  WordListSources sources;
  LazyValue<WordViewSet> english_words;
  LazyValue<WordViewSet> drug_names;
  LazyValue<DrugNamesByLength> drug_names_by_length;
  LazyValue<SpecialtyCoreTerms> specialty_core_terms;
  LazyValue<WordSet> specialty_term_words;
};

WordLists::WordLists(WordListSources sources) : impl_(std::make_unique<Impl>()) { impl_->sources = std::move(sources); }

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
WordLists::~WordLists() = default;

const WordViewSet& WordLists::english_words() const {
  return impl_->english_words.get([this] {
    const std::string_view text = impl_->sources.english_lexicon;
    WordViewSet words;
    // The table is sized from the line count up front; as long as the words are no more than that,
    // no insert has to rehash.
    words.reserve(count_lines(text));
    for_each_list_word(text, [&](std::string_view word) { words.insert(word); });
    return words;
  });
}

const WordViewSet& WordLists::drug_names() const {
  return impl_->drug_names.get([this] {
    const std::string_view text = impl_->sources.drug_name_list;
    WordViewSet names;
    names.reserve(count_lines(text));
    for_each_list_word(text, [&](std::string_view name) { names.insert(name); });
    return names;
  });
}

const DrugNamesByLength& WordLists::drug_names_by_length() const {
  return impl_->drug_names_by_length.get([this] {
    DrugNamesByLength groups;
    // In list order, so each group keeps the list's (sorted) order.
    for_each_list_word(impl_->sources.drug_name_list, [&](std::string_view name) {
      // A return here skips just this name, not the rest of the list.
      if (name.size() < 5) return;
      for (char c : name) {
        if (c < 'a' || c > 'z') return;
      }
      auto& group = groups[name.size()];
      // The set dedups; the list may in principle repeat a line.
      if (group.empty() || group.back() != name) group.push_back(name);
    });
    return groups;
  });
}

const SpecialtyCoreTerms& WordLists::specialty_core_terms() const {
  return impl_->specialty_core_terms.get([this] {
    SpecialtyCoreTerms map;
    const auto json = nlohmann::json::parse(impl_->sources.specialty_core_terms, nullptr,
                                            /*allow_exceptions=*/false);
    // With exceptions off, a failed parse yields a discarded value, which is not an object either,
    // so both cases end here with an empty map.
    if (!json.is_object()) {
      kLog.error("The table of specialty core terms does not parse; no specialty has core terms");
      return map;
    }
    for (const auto& [key, value] : json.items()) {
      if (key.starts_with('_')) continue;
      // The entry is made before the type check, so a key whose value is not an array still
      // appears, with no terms.
      auto& terms = map[key];
      if (!value.is_array()) continue;
      for (const auto& element : value) {
        if (element.is_string()) terms.push_back(element.get<std::string>());
      }
    }
    return map;
  });
}

const WordSet& WordLists::specialty_term_words() const {
  return impl_->specialty_term_words.get([this] {
    WordSet words;
    // Builds the core terms first if they are not there yet. The dependency must stay one-way:
    // that getter must not ask for this set.
    for (const auto& [key, terms] : specialty_core_terms()) {
      for (const std::string& term : terms) add_lowercase_words(term, words);
    }
    return words;
  });
}

bool WordLists::is_listed_english_word(std::string_view word) const {
  const WordListSources& sources = impl_->sources;
  // With slots given, the lookup goes straight to the lexicon text and the set of English words is
  // not built. The slots hold offsets into that text, so the two must come from the same list.
  if (sources.english_lexicon_slots.empty()) return english_words().contains(word);
  return slots_contain(sources.english_lexicon_slots, sources.english_lexicon, word);
}

bool WordLists::is_english_word(std::string_view word) const {
  const auto listed = [this](std::string_view candidate) { return is_listed_english_word(candidate); };
  if (listed(word)) return true;
  // Candidates go to the exact lookup, not back into this method, so a single ending is removed
  // and rules do not chain. "studies" becomes "stud" + "y" and passes if "study" is listed.
  for (const SuffixRule& rule : kEnglishSuffixRules) {
    if (!word.ends_with(rule.suffix)) continue;
    const std::string_view stem = word.substr(0, word.size() - rule.suffix.size());
    if (stem.size() < kMinSuffixStem) continue;
    if (with_joined(stem, rule.replacement, listed)) return true;
    if (rule.undouble && stem[stem.size() - 1] == stem[stem.size() - 2] && listed(stem.substr(0, stem.size() - 1))) {
      return true;
    }
  }
  return false;
}

bool WordLists::is_drug_name(std::string_view word) const {
  const WordViewSet& names = drug_names();
  std::array<char, 96> buffer;
  if (word.size() <= buffer.size()) {
    // Lowercased on the stack to spare an allocation; only words over 96 bytes take the copying
    // path below.
    for (std::size_t i = 0; i < word.size(); ++i) buffer[i] = text::ascii_lower(word[i]);
    return names.contains(std::string_view(buffer.data(), word.size()));
  }
  return names.contains(text::ascii_lowercase(word));
}

bool WordLists::is_specialty_term_word(std::string_view word) const { return specialty_term_words().contains(word); }

bool WordLists::is_known_word_or_term(const TermWordView& view, std::string_view word) const {
  if (is_english_word(word)) return true;
  if (known_term_word(view, word)) return true;
  // Plurals of term words count as known: "stents" by dropping "s", "abscesses" by dropping "es".
  if (word.ends_with('s') && known_term_word(view, word.substr(0, word.size() - 1))) return true;
  return word.ends_with("es") && known_term_word(view, word.substr(0, word.size() - 2));
}

bool WordLists::is_suffix_variant_known(const TermWordView& view, std::string_view word) const {
  for (std::string_view from : kSuffixSwaps) {
    if (!word.ends_with(from)) continue;
    const std::string_view stem = word.substr(0, word.size() - from.size());
    // The stem must be longer here than for the English rules, since so many endings are tried on
    // it. "ablating" minus "ating" leaves "abl" and is skipped; minus "ing" it leaves "ablat",
    // which with "ion" gives "ablation".
    if (stem.size() <= 3) continue;
    for (std::string_view to : kSuffixSwaps) {
      if (to == from) continue;
      if (with_joined(stem, to, [&](std::string_view variant) {
            return known_term_word(view, variant) || is_english_word(variant);
          })) {
        return true;
      }
    }
  }
  return false;
}

// The chain stops at the first test that knows the word. Suffix variants come last because they
// cost the most: each matching ending can lead to 21 joined words, each with its own English
// lookups.
bool WordLists::may_snap_word(const TermWordView& view, std::string_view word) const {
  return !is_known_word_or_term(view, word) && !is_preloaded_term_word(view, word) &&
         !is_alternative_phrase_word(view, word) && !is_drug_name(word) && !is_specialty_term_word(word) &&
         !is_suffix_variant_known(view, word);
}

}  // namespace ferrowhistle::vocabulary

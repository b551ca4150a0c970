/*
 * Builds the word tables and alternative phrases of a TermSnapIndex from dictionary rows.
 * make_term_snap_index splits the rows by edition, lets build_term_snap_index index the ones it
 * keeps, then adds the specialty's words and the user-owned alternatives of the other editions.
 * collect_user_pairs decides which alternatives are the user's and asks KnownAlternatives about
 * those of preloaded terms. The order of the rows matters, because the first spelling of a word
 * and the first term of a phrase stay.
 */
#include "services/term_snap/dictionary_index.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "core/log.h"
#include "services/database/stable_ids.h"
#include "services/dictionary/edition_terms.h"
#include "services/dictionary/retired_corrections.h"
#include "services/dictionary/stable_ids.h"
#include "services/vocabulary/ascii_words.h"
#include "util/edition.h"
#include "util/text_case.h"
#include "util/unicode_class.h"

namespace ferrowhistle::term_snap {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::term_snap"};

using database::DictionaryTerm;

// Shorter words are too common to snap to.
constexpr std::size_t kMinSnapWordBytes = 6;

// "McBurney" keeps its capitals; "Aspirin" is stored as "aspirin".
std::string display_spelling(std::string_view run, const std::string& lower) {
  return text::has_capital_after_first(run) ? std::string(run) : lower;
}

// Keyed by the lowercased word; the first spelling met stays. A text with "McBurney" followed by
// one with "Mcburney" leaves "McBurney" as the spelling, and a word of five letters such as
// "ulcer" is passed over.
void add_snap_words(std::string_view text, TermWordMap& words) {
  vocabulary::for_each_ascii_word(text, [&](std::string_view run) {
    if (run.size() < kMinSnapWordBytes) return;
    std::string lower = text::ascii_lowercase(run);
    if (words.contains(lower)) return;
    std::string spelling = display_spelling(run, lower);
    words.emplace(std::move(lower), std::move(spelling));
  });
}

// Filed by byte length, "aspirin" under 7. Sorting each group makes its order independent of the
// order in which the map yields its words.
WordsByLength group_by_length(const TermWordMap& words) {
  WordsByLength groups;
  for (const auto& [word, spelling] : words) groups[word.size()].push_back(word);
  for (auto& [length, group] : groups) std::ranges::sort(group);
  return groups;
}

// Without the length limit of add_snap_words: short words count as known too, though they are no
// snap targets.
void add_lowercase_words(std::string_view text, vocabulary::WordSet& set) {
  vocabulary::for_each_ascii_word(text, [&](std::string_view run) { set.insert(text::ascii_lowercase(run)); });
}

bool is_edition_category(std::string_view category) {
  return std::ranges::any_of(edition::kDictionaryEditions,
                             [&](std::string_view edition) { return text::ascii_iequals(category, edition); });
}

// Each loader runs at most once per edition category per collection.
class KnownAlternatives {
 public:
  explicit KnownAlternatives(const TermIndexSources& sources) : sources_(sources) {}

  bool contains(std::string_view category, const std::string& id, const std::string& lower) {
    return in(preloaded_, sources_.preloaded_alternatives, category, id, lower) ||
           in(retired_, sources_.retired_alternatives, category, id, lower);
  }

 private:
  using Cache = std::unordered_map<std::string, AlternativesById>;
  static bool in(Cache& cache, const AlternativesLoader& loader, std::string_view category, const std::string& id,
                 const std::string& lower) {
    if (!loader) return false;
    // An empty result is kept as well, so a loader that found nothing is not run again for the
    // next term.
    auto it = cache.find(std::string(category));
    if (it == cache.end()) it = cache.emplace(std::string(category), loader(category)).first;
    const auto entry = it->second.find(id);
    return entry != it->second.end() && entry->second.contains(lower);
  }

  const TermIndexSources& sources_;
  Cache preloaded_;
  Cache retired_;
};

}  // namespace

AlternativesById embedded_preloaded_alternatives(std::string_view category) {
  AlternativesById known;
  auto terms = dictionary::load_preloaded_term_entries(category);
  if (!terms) {
    // Without them every alternative of an edited preloaded term counts as the user's own.
    kLog.error("Term index: {}", terms.error());
    return known;
  }
  for (const dictionary::PreloadedTermText& term : *terms) {
    // The id the row was stored under when the dictionary was seeded.
    auto& alternatives = known[dictionary::stable_dictionary_id(term.term, term.category)];
    // Lowered by the same function as in collect_user_pairs; KnownAlternatives compares exactly,
    // so a different lowering could turn the program's own alternatives into the user's.
    for (const std::string& alternative : term.alternatives) alternatives.insert(text::lowercase_full(alternative));
  }
  return known;
}

AlternativesById embedded_retired_alternatives(std::string_view category) {
  AlternativesById known;
  for (auto& [id, alternatives] : dictionary::load_retired_corrections(category)) {
    known[id].insert(alternatives.begin(), alternatives.end());
  }
  return known;
}

// Take a preloaded "aspirin" that the user modified, with alternatives "Asprin" and "asperin",
// where only "asprin" is known. The first is lowercased, found and skipped; the second becomes the
// pair ("asperin", "aspirin").
std::vector<text::TextPair> collect_user_pairs(std::span<const DictionaryTerm> terms, const TermIndexSources& sources) {
  KnownAlternatives known(sources);
  std::vector<text::TextPair> pairs;
  for (const DictionaryTerm& term : terms) {
    // Read from the id, not from term.category; none means the user's own term, whose alternatives
    // all count.
    const auto category = database::preloaded_edition_of(term.id);
    if (category && !term.user_modified) continue;  // the program applies these itself
    for (const std::string& alternative : term.alternatives) {
      std::string lower = text::lowercase_full(alternative);
      if (category && known.contains(*category, term.id, lower)) continue;
      pairs.emplace_back(std::move(lower), term.term);
    }
  }
  return pairs;
}

void add_user_pairs(TermSnapIndex& index, std::vector<text::TextPair> pairs) {
  for (text::TextPair& pair : pairs) {
    // Copied before the next line moves the pair away; in the other order the phrase would get
    // moved-from strings.
    index.alternative_phrases.emplace(pair.first, pair.second);
    index.user_pairs.insert(std::move(pair));
  }
}

std::shared_ptr<TermSnapIndex> build_term_snap_index(std::span<const DictionaryTerm> terms,
                                                     const TermIndexSources& sources) {
  auto index = std::make_shared<TermSnapIndex>();
  index->lexicon = sources.lexicon;
  index->preloaded_terms = sources.preloaded_terms;
  for (const DictionaryTerm& term : terms) {
    add_lowercase_words(term.term, index->known_term_words);
    add_lowercase_words(term.term, index->term_and_alternative_words);
    add_snap_words(term.term, index->term_words);
  }
  // Alternatives only make words known; add_snap_words is not called for them, so they add no snap
  // targets.
  for (const DictionaryTerm& term : terms) {
    for (const std::string& alternative : term.alternatives) {
      add_lowercase_words(alternative, index->term_and_alternative_words);
    }
  }
  // Needs term_words complete, as a word added later would be missing from the groups.
  index->term_words_by_length = group_by_length(index->term_words);
  add_user_pairs(*index, collect_user_pairs(terms, sources));
  return index;
}

std::shared_ptr<TermSnapIndex> make_term_snap_index(std::span<const DictionaryTerm> active_terms,
                                                    std::string_view edition, std::string_view specialty,
                                                    const TermIndexSources& sources) {
  std::vector<DictionaryTerm> kept;
  std::vector<DictionaryTerm> set_aside;
  for (const DictionaryTerm& term : active_terms) {
    if (text::ascii_iequals(term.category, edition) || !is_edition_category(term.category)) {
      kept.push_back(term);
    } else {
      set_aside.push_back(term);
    }
  }
  auto index = build_term_snap_index(kept, sources);

  const bool healthcare = text::ascii_iequals(edition, "healthcare");
  if (healthcare && !specialty.empty() && !text::ascii_iequals(specialty, "general")) {
    const auto& core = index->lists().specialty_core_terms();
    if (const auto it = core.find(specialty); it != core.end()) {
      TermWordMap preferred;
      for (const std::string& term : it->second) add_snap_words(term, preferred);
      if (!preferred.empty()) {
        // Grouped before the move below, which takes the words out of preferred.
        index->preferred_words_by_length = group_by_length(preferred);
        index->preferred_terms = std::move(preferred);
      }
    }
  }
  index->drug_guard = healthcare;
  // Added after the kept rows' pairs, so on a shared phrase the kept row's term stays. The words
  // of the set-aside terms are not indexed.
  add_user_pairs(*index, collect_user_pairs(set_aside, sources));
  return index;
}

}  // namespace ferrowhistle::term_snap

#pragma once
// The real-word filter of the dictionary pairs: a misheard form listed for a term must not
// rewrite an ordinary English word, a drug name, a salt or a dose unit that the speaker actually
// said. The user's own pairs and the edition's known misspellings always pass.
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "services/dictionary/correction_pairs.h"
#include "services/term_snap/term_snap_index.h"

namespace ferrowhistle::cleanup {

using dictionary::CorrectionPair;
using term_snap::PairDecision;

// Whether (lowercased alternative, term) was withdrawn from an edition dictionary.
using RetiredPairTest = std::function<bool(std::string_view lower_alternative, std::string_view term)>;

// A misspelling of the edition that is corrected even where the filter would refuse: edition and
// misheard text compared ignoring ASCII case, the term exactly.
bool is_edition_misspelling(std::string_view edition, std::string_view from, std::string_view to);

// The costly judgement of one pair, against the index's lists and term words: keep it, drop it,
// or narrow the term to the run of its words that the misheard phrase stands for.
PairDecision judge_real_word_pair(std::string_view from, std::string_view to, const term_snap::TermSnapIndex& index);

// Filters the pairs in place, keeping their order: user pairs pass; otherwise the word check
// (drug names, salts, new drug words), the dose-unit check and the retired pairs may drop a pair,
// an edition misspelling keeps it, and the judgement (remembered in the index) decides the rest.
// Logs the number dropped at debug level, prefixed with `run_label`, and returns it.
std::size_t filter_real_word_pairs(std::vector<CorrectionPair>& pairs, const term_snap::TermSnapIndex& index,
                                   std::optional<std::string_view> edition, std::string_view run_label,
                                   const RetiredPairTest& is_retired);

// The line filter_real_word_pairs logs (nothing when none was dropped).
void log_real_word_drops(std::size_t dropped, std::size_t kept, std::string_view run_label);

}  // namespace ferrowhistle::cleanup

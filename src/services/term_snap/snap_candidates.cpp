#include "services/term_snap/snap_candidates.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "services/vocabulary/edit_distance.h"

namespace ferrowhistle::term_snap {
namespace {

// How much farther than the best a second candidate may be and still make the choice unclear.
constexpr float kRivalMargin = 0.5F;

using vocabulary::phonetic_distance;
using vocabulary::signature_lower_bound;

std::size_t lower_length(std::size_t length, std::size_t width) { return length > width ? length - width : 0; }

bool has_medical_suffix(std::string_view term) {
  return std::ranges::any_of(kMedicalSuffixes, [&](std::string_view suffix) { return term.ends_with(suffix); });
}

// Vowel classes and the codes that begin many spellings of one sound count as the same first sound.
bool is_loose_first_code(char code) {
  constexpr std::string_view kLoose = "AEIOUJST";
  return kLoose.find(code) != std::string_view::npos;
}

bool candidate_before(const SnapCandidate& a, const SnapCandidate& b) {
  if (a.distance != b.distance) return a.distance < b.distance;
  return a.term < b.term;
}

std::vector<SnapCandidate> collect_candidates(const TermSnapIndex& index, std::string_view key,
                                              vocabulary::PhoneticSignature signature, float bound) {
  const auto& buckets = term_phonetic_entries(index);
  const auto width = static_cast<std::size_t>(2.0F * bound);
  std::vector<SnapCandidate> candidates;
  for (std::size_t length = lower_length(key.size(), width); length <= key.size() + width; ++length) {
    for (const TermEntry& entry : buckets.bucket(length)) {
      if (signature_lower_bound(signature, entry.signature) > bound + kSlack) continue;
      if (const auto d = phonetic_distance(key, entry.key, bound)) {
        candidates.push_back(SnapCandidate{entry.term, entry.replacement, *d, entry.preferred});
      }
    }
  }
  return candidates;
}

// A real word (drug name, or English word) that sounds closer to the heard word than the chosen
// term makes the choice unsafe.
bool has_closer_real_word(const TermSnapIndex& index, std::string_view key, vocabulary::PhoneticSignature signature,
                          float best_distance) {
  const float drug_bound = best_distance + kRivalMargin - kSlack;
  const float english_bound = best_distance - kSlack;
  const auto width = static_cast<std::size_t>(2.0F * drug_bound);
  const auto& words = index.lexicon->word_phonetic_index();
  for (std::size_t length = lower_length(key.size(), width); length <= key.size() + width; ++length) {
    const float length_gap = std::abs(static_cast<float>(length) - static_cast<float>(key.size())) * 0.5F;
    const bool test_english = english_bound > 0.0F && length_gap < english_bound;
    for (const WordEntry& entry : words.bucket(length)) {
      if (!entry.is_drug && !test_english) continue;
      const float bound = entry.is_drug ? drug_bound : english_bound;
      if (signature_lower_bound(signature, entry.signature) > bound + kSlack) continue;
      const auto d = phonetic_distance(key, entry.key, bound);
      if (!d || *d >= bound) continue;
      if (!index.is_term_or_preferred_word(entry.word)) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<SnapResult> find_snap_candidate(const TermSnapIndex& index, std::string_view word, bool joined) {
  const std::string key = vocabulary::phonetic_key(word);
  if (key.empty()) return std::nullopt;
  const auto signature = vocabulary::phonetic_signature(key);
  const float threshold = std::max(0.17F * static_cast<float>(key.size()), 0.6F);
  const float bound = threshold + kRivalMargin;

  const std::vector<SnapCandidate> candidates = collect_candidates(index, key, signature, bound);
  if (candidates.empty()) return std::nullopt;
  const auto best_it = std::ranges::min_element(candidates, candidate_before);
  const SnapCandidate& best = *best_it;
  if (best.distance > threshold + kSlack) return std::nullopt;

  // English-word guard.
  const auto& lists = index.lists();
  if (lists.is_english_word(best.term)) {
    if (joined || !has_medical_suffix(best.term) || best.term == word) return std::nullopt;
  } else if (best.term == word) {
    if (!joined) return std::nullopt;  // nothing to change
    return SnapResult{0.0F, best.replacement};
  }

  // Rival guard: a second candidate nearly as close makes the choice a guess, unless the best is
  // a term of the chosen specialty and no rival is.
  bool has_rival = false;
  bool has_preferred_rival = false;
  for (auto it = candidates.begin(); it != candidates.end(); ++it) {
    if (it == best_it || it->distance >= best.distance + kRivalMargin - kSlack) continue;
    has_rival = true;
    has_preferred_rival = has_preferred_rival || it->preferred;
  }
  if (has_rival && (!best.preferred || has_preferred_rival)) return std::nullopt;

  if (has_closer_real_word(index, key, signature, best.distance)) return std::nullopt;

  // Spelling guard: the sound may match, but the letters must be within reach too.
  const std::size_t edit_bound = std::max<std::size_t>(std::max(word.size(), best.term.size()) / 2, 2);
  if (!vocabulary::bounded_edit_distance(word, best.term, edit_bound)) return std::nullopt;

  // Containment guard: an inflection or a fragment of the term is not a mishearing of it.
  if (word.find(best.term) != std::string_view::npos || best.term.find(word) != std::string::npos) {
    return std::nullopt;
  }

  // First-sound guard.
  const std::string term_key = vocabulary::phonetic_key(best.term);
  if (term_key.empty()) return std::nullopt;
  if (key.front() != term_key.front() && !(is_loose_first_code(key.front()) && is_loose_first_code(term_key.front()))) {
    return std::nullopt;
  }
  return SnapResult{best.distance, best.replacement};
}

std::optional<SnapResult> cached_snap_lookup(const TermSnapIndex& index, std::string_view word, bool joined) {
  if (auto stored = index.snap_memo.find(word, joined)) return *stored;

  std::optional<SnapResult> result = find_snap_candidate(index, word, joined);
  const bool plural_like = word.size() >= 7 && word.ends_with('s') && !word.ends_with("ss") && !word.ends_with("us") &&
                           !word.ends_with("is") && !word.ends_with("os") && !word.ends_with("as") &&
                           !word.ends_with("ys");
  if (!result && plural_like) {
    auto singular = find_snap_candidate(index, word.substr(0, word.size() - 1), joined);
    if (singular && !singular->replacement.ends_with('s')) {
      result = SnapResult{singular->distance, singular->replacement + "s"};
    }
  }
  index.snap_memo.store(word, joined, result);
  return result;
}

}  // namespace ferrowhistle::term_snap

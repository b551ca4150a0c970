#pragma once
// Set and map types shared by the word lists, the word tests and the term index that feeds them.
#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ferrowhistle::vocabulary {

// Hashes std::string and std::string_view alike, so owned sets can be probed without a copy.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// Words owned by the set (lowercase unless stated otherwise).
using WordSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;
// Words that point into text compiled into the program (or into text the owner keeps alive).
using WordViewSet = std::unordered_set<std::string_view>;
// Lowercase alternative text (one or more words) -> the dictionary term it stands for.
using PhraseMap = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;
// Byte length -> the drug names of that length, in list order.
using DrugNamesByLength = std::map<std::size_t, std::vector<std::string_view>>;
// Specialty key -> its core terms in priority order.
using SpecialtyCoreTerms = std::map<std::string, std::vector<std::string>, std::less<>>;

class PreloadedTermWords;

// What the current dictionary's term index lends the word tests. A null member reads as empty.
// All are borrowed: the index (and the preloaded words) must outlive the view.
struct TermWordView {
  const WordSet* known_term_words = nullptr;            // lowercase words of the active terms
  const PhraseMap* alternative_phrases = nullptr;       // only the keys are read
  const PreloadedTermWords* preloaded_terms = nullptr;  // words of the embedded edition dictionaries
};

// Returns the `term` texts of one embedded edition dictionary ("legal", "healthcare", "finance",
// "insurance"), or an error text when it cannot be loaded.
using PreloadedTermLoader =
    std::function<std::expected<std::vector<std::string>, std::string>(std::string_view category)>;

}  // namespace ferrowhistle::vocabulary

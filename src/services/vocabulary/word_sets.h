#pragma once
// Set and map types shared by the word lists, the word tests and the term index that feeds them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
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
// Words that point into text compiled into the program (or into text the owner keeps alive): the
// words in the order given and an open-addressed table of their places, so that filling it with a
// quarter of a million words allocates twice instead of once per word.
class WordViewSet {
 public:
  void reserve(std::size_t words) {
    words_.reserve(words);
    if (words * 2 > slots_.size()) rehash(words * 2);
  }
  // A word already in is not added again.
  void insert(std::string_view word) {
    if ((words_.size() + 1) * 2 > slots_.size()) rehash(std::max<std::size_t>(64, slots_.size() * 2));
    std::size_t slot = slot_of(word);
    if (slots_[slot] != 0) return;
    words_.push_back(word);
    slots_[slot] = static_cast<std::uint32_t>(words_.size());
  }
  bool contains(std::string_view word) const { return !slots_.empty() && slots_[slot_of(word)] != 0; }
  // The stored view of the word, when it is in.
  std::optional<std::string_view> find(std::string_view word) const {
    if (slots_.empty() || slots_[slot_of(word)] == 0) return std::nullopt;
    return words_[slots_[slot_of(word)] - 1];
  }
  std::size_t size() const { return words_.size(); }
  bool empty() const { return words_.empty(); }
  auto begin() const { return words_.begin(); }
  auto end() const { return words_.end(); }

 private:
  // The slot that holds the word, or the empty slot where it would go.
  std::size_t slot_of(std::string_view word) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(word)&mask;; slot = (slot + 1) & mask) {
      if (slots_[slot] == 0 || words_[slots_[slot] - 1] == word) return slot;
    }
  }
  void rehash(std::size_t at_least) {
    std::size_t size = 64;
    while (size < at_least) size *= 2;
    slots_.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < words_.size(); ++i) {
      std::size_t slot = std::hash<std::string_view>{}(words_[i]) & mask;
      while (slots_[slot] != 0) slot = (slot + 1) & mask;
      slots_[slot] = static_cast<std::uint32_t>(i + 1);
    }
  }

  std::vector<std::string_view> words_;
  std::vector<std::uint32_t> slots_;  // a word's place in words_ plus one; 0 for an empty slot
};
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

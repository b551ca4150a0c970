#pragma once
// The words of the terms of the edition dictionaries embedded in the program: domain words no
// correction may touch. They come from the dictionary area through the loader given here, read
// once on first use by whichever thread asks first (others wait and share them).
#include <string_view>

#include "services/vocabulary/lazy_value.h"
#include "services/vocabulary/word_sets.h"

namespace ferrowhistle::vocabulary {

class PreloadedTermWords {
 public:
  // An empty loader gives no words, and the first use says so for each dictionary.
  explicit PreloadedTermWords(PreloadedTermLoader loader);
  PreloadedTermWords(const PreloadedTermWords&) = delete;
  PreloadedTermWords& operator=(const PreloadedTermWords&) = delete;

  // Lowercase words of every term; a dictionary that cannot be loaded adds none.
  const WordSet& words() const;
  bool contains(std::string_view word) const { return words().contains(word); }  // exact
  bool built() const { return words_.built(); }

 private:
  PreloadedTermLoader loader_;
  LazyValue<WordSet> words_;
};

// True when the view lends preloaded term words and the word is one of them (exact).
inline bool is_preloaded_term_word(const TermWordView& view, std::string_view word) {
  return view.preloaded_terms != nullptr && view.preloaded_terms->contains(word);
}

}  // namespace ferrowhistle::vocabulary

#pragma once
// Whether a correction pair would change a drug name: the correction-map builder compares the
// two phrases of a pair before letting it rewrite a take.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "services/vocabulary/word_lists.h"
#include "services/vocabulary/word_sets.h"

namespace ferrowhistle::context_rules {

// Index (into words_a) of the first drug word of phrase A that phrase B does not keep: not one
// of B's words, not inside B's text, and not within two fifths of its length in edits of any
// run of consecutive words of B written together. None when B keeps them all. Pass a subspan of
// words_a to continue after an answer.
std::optional<std::size_t> find_changed_drug_word(const vocabulary::WordLists& lists,
                                                  std::span<const std::string> words_a,
                                                  const vocabulary::WordSet& word_set_b, std::string_view text_b,
                                                  std::span<const std::string> words_b);

// Same, against the drug list compiled into the program.
std::optional<std::size_t> find_changed_drug_word(std::span<const std::string> words_a,
                                                  const vocabulary::WordSet& word_set_b, std::string_view text_b,
                                                  std::span<const std::string> words_b);

}  // namespace ferrowhistle::context_rules

/*
 * Collects, on first use, the lowercase ASCII words of the terms that the loader returns for each
 * category in edition::kDictionaryEditions, and keeps them as one set for contains() to probe. A
 * category that fails is logged and skipped, so the others still count.
 */
#include "services/vocabulary/preloaded_term_words.h"

#include <string>
#include <utility>

#include "core/log.h"
#include "services/vocabulary/ascii_words.h"
#include "util/edition.h"
#include "util/text_case.h"

namespace ferrowhistle::vocabulary {
namespace {

constexpr log::Logger kPreloadedLog{"ferrowhistle::services::vocabulary"};

}  // namespace

PreloadedTermWords::PreloadedTermWords(PreloadedTermLoader loader) : loader_(std::move(loader)) {}

const WordSet& PreloadedTermWords::words() const {
  return words_.get([this] {
    WordSet words;
    for (std::string_view category : edition::kDictionaryEditions) {
      // Calling an empty std::function would throw, so a missing loader is turned into the same
      // error value that a failed load gives.
      auto terms = loader_ ? loader_(category)
                           : std::expected<std::vector<std::string>, std::string>(
                                 std::unexpected(std::string("no preloaded dictionary loader")));
      if (!terms) {
        // It contributes nothing; the words it would protect are then open to correction.
        kPreloadedLog.error("Preloaded {} term words are missing: {}", category, terms.error());
        continue;
      }
      for (const std::string& term : *terms) {
        for_each_ascii_word(term, [&](std::string_view word) { words.insert(text::ascii_lowercase(word)); });
      }
    }
    return words;
  });
}

}  // namespace ferrowhistle::vocabulary

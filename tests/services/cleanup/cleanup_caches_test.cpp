// The words of the embedded edition dictionaries reach a take through the caches it runs with.
#include "services/cleanup/cleanup_caches.h"

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <vector>

#include "dictionary_database.h"
#include "services/cleanup/postprocess.h"

namespace ferrowhistle::cleanup {
namespace {

// Adds nothing to the database fixture; it gives these tests their own suite name.
class CachesPreloadedTerms : public testing::DictionaryDatabase {};

// The same dictation runs twice, and only the preloaded list differs. Without it, "brandolex" is
// pulled to the user's "Brandolax"; once "Brandolex tablets" is preloaded, that single word of the
// longer term is enough to keep it.
TEST_F(CachesPreloadedTerms, AWordOfThePreloadedTermsIsNotSnappedToAUserTerm) {
  add(testing::term_row("user-1", "Brandolax", {}, "healthcare"));
  const struct {
    std::vector<std::string> preloaded;
    const char* written;
  } cases[] = {
      {{}, "The brandolax claim"},
      {{"Brandolex tablets"}, "The brandolex claim"},
  };
  for (const auto& c : cases) {
    // Fresh caches for each case, so a table built from the first list cannot serve the second.
    CleanupCaches caches{[&](std::string_view category) -> std::expected<std::vector<std::string>, std::string> {
      if (category == "healthcare") return c.preloaded;
      return std::vector<std::string>{};
    }};
    const auto result = postprocess_transcript("the brandolex claim", caches, slot_, "healthcare", PostprocessOptions{},
                                               kDictationRunLabel, true);
    EXPECT_EQ(result.text, c.written) << c.written;
    EXPECT_TRUE(caches.preloaded_terms.built());
  }
}

}  // namespace
}  // namespace ferrowhistle::cleanup

#include "services/vocabulary/word_slots.h"

#include <gtest/gtest.h>

#include "embed/english_lexicon.h"
#include "embed/english_lexicon_slots.h"
#include "services/vocabulary/list_text.h"
#include "services/vocabulary/word_lists.h"

namespace ferrowhistle::vocabulary {
namespace {

TEST(WordSlots, FindTheWordsOfTheirList) {
  constexpr std::string_view kList = "# notes\nclaim\n  roof \nadjuster\nclaim\n\nroofs\n";
  const std::string slots = make_word_slots(kList);
  for (const std::string_view word : {"claim", "roof", "adjuster", "roofs"}) {
    EXPECT_TRUE(slots_contain(slots, kList, word)) << word;
  }
  for (const std::string_view word : {"", "clai", "claims", "roo", "# notes", "notes", " roof"}) {
    EXPECT_FALSE(slots_contain(slots, kList, word)) << word;
  }
  // Slots that are not a table answer no, whatever they hold.
  EXPECT_FALSE(slots_contain("", kList, "claim"));
  EXPECT_FALSE(slots_contain(std::string(12, '\xFF'), kList, "claim"));
}

// The slots the build works out answer as the set built from the same list: every word, and the
// words around each that the list lacks.
TEST(WordSlots, CompiledSlotsAnswerAsTheEnglishSet) {
  const std::string_view text = embed::english_lexicon();
  const std::string_view slots = embed::english_lexicon_slots();
  const WordLists lists(WordListSources{.english_lexicon = text});
  std::size_t words = 0;
  for_each_list_word(text, [&](std::string_view word) {
    ++words;
    ASSERT_TRUE(slots_contain(slots, text, word)) << word;
    const std::string longer = std::string(word) + "q";
    EXPECT_EQ(slots_contain(slots, text, longer), lists.english_words().contains(longer)) << longer;
  });
  EXPECT_EQ(words, lists.english_words().size());
}

}  // namespace
}  // namespace ferrowhistle::vocabulary

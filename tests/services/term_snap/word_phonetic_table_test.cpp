#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "embed/word_phonetic_table.h"
#include "services/term_snap/snap_lexicon.h"
#include "services/vocabulary/word_tests.h"

namespace ferrowhistle::term_snap {
namespace {

using Entries = std::set<std::tuple<std::string, std::string, vocabulary::PhoneticSignature, bool>>;

Entries entries_of(const WordPhoneticIndex& index) {
  Entries entries;
  for (const WordEntry& e : index.entries()) entries.emplace(e.key, e.word, e.signature, e.is_drug);
  return entries;
}

// The table the build works out holds what working the index out at run time gives, bucket by
// bucket, so that no change of the keys' rules or the lists can leave it behind.
TEST(WordPhoneticTable, CompiledTableIsTheIndexOfTheCompiledLists) {
  const WordPhoneticIndex built = build_word_phonetic_index(vocabulary::embedded_word_lists());
  const WordPhoneticIndex compiled = read_word_phonetic_table(embed::word_phonetic_table());
  ASSERT_GT(built.entries().size(), 100000U);
  EXPECT_EQ(entries_of(compiled), entries_of(built));
  for (std::size_t length = 0; length < 40; ++length) {
    EXPECT_EQ(compiled.bucket(length).size(), built.bucket(length).size()) << length;
  }
}

TEST(WordPhoneticTable, ReadsLinesAndSkipsBrokenOnes) {
  const WordPhoneticIndex index = read_word_phonetic_table("dAspIrn aspirin\nenOk knock\n\nbroken\nx\n");
  ASSERT_EQ(index.entries().size(), 2U);
  EXPECT_TRUE(index.entries()[1].is_drug);
  EXPECT_EQ(index.entries()[1].word, "aspirin");
  EXPECT_EQ(index.entries()[0].key, "nOk");
  EXPECT_FALSE(index.entries()[0].is_drug);
}

}  // namespace
}  // namespace ferrowhistle::term_snap

#include "services/correction_learning/edit_alignment.h"

#include <gtest/gtest.h>

#include <string>

#include "services/correction_learning/learn_from_edit.h"
#include "services/correction_learning/learning_tokens.h"

namespace ferrowhistle::correction_learning {
namespace {

using Pairs = std::vector<MinedPair>;

Pairs mine(std::string_view original, std::string_view edited) {
  return mine_edit_pairs(tokenize_for_learning(original), tokenize_for_learning(edited));
}

std::string words(std::size_t count, std::string_view word) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += std::string(word) + " ";
  return text;
}

TEST(LearningTokens, StripEdgePunctuationKeepInnerAndDropEmptyPieces) {
  std::vector<std::string> texts;
  std::vector<std::string> lowers;
  for (const LearningToken& token : tokenize_for_learning("(Smith), don't\te-mail 3.5 - ... ÉCOLE¿ «Ünïcode»")) {
    texts.emplace_back(token.text);
    lowers.push_back(token.lower);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Smith", "don't", "e-mail", "3.5", "ÉCOLE", "Ünïcode"}));
  EXPECT_EQ(lowers, (std::vector<std::string>{"smith", "don't", "e-mail", "3.5", "école", "ünïcode"}));
  EXPECT_TRUE(tokenize_for_learning(" \n\t ").empty());
}

// What an edit teaches, after the plausibility test and the unsafe-correction filter.
TEST(PairsToLearn, MisspellingsNamesAndCasing) {
  const struct {
    std::string original;
    std::string edited;
    Pairs learned;
  } cases[] = {
      // misspellings
      {"the quick brwon fox", "the quick brown fox", {{"brwon", "brown"}}},
      {"I recieve mail", "I receive mail", {{"recieve", "receive"}}},
      {"teh cat", "the cat", {}},  // the misheard side is under 4 bytes
      {"going home", "go home", {{"going", "go"}}},
      {"the colour scheme here", "the color here", {}},  // a rewrite, 61 percent changed
      // names: two removed words are walked before two inserted ones
      {"Jon Smyth called", "John Smith called", {{"Jon Smyth", "John Smith"}}},
      {"ask doctor zylander now", "ask Dr Xylander now", {{"doctor zylander", "Dr Xylander"}}},
      // casing and punctuation alone teach nothing; a name's new case is kept
      {"Hello, world.", "hello world!", {}},
      {"call mr jonson today", "call Mr Johnson today", {{"jonson", "Johnson"}}},
      // the same replacement twice is taught once, in its first spelling
      {"Brwon dog and brwon cat", "brown dog and Brown cat", {{"Brwon", "brown"}}},
      // runs out of range: insertion, deletion, four words or more
      {"the fox", "the brown fox", {}},
      {"the brown fox", "the fox", {}},
      {"one two three four five end", "six seven eight nine ten end", {}},
      {"alpha beta gamma delta end", "alphas end", {}},
      // a finding must never turn into its opposite, however close the spelling
      {"history of hypertension", "history of hypotension", {}},
      {"", "anything", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pairs_to_learn(c.original, c.edited), c.learned) << c.original << " -> " << c.edited;
  }
}

TEST(EditAlignment, SeveralRunsInTextOrder) {
  EXPECT_EQ(mine("the adjustor sent the clame form", "the adjuster sent the claim form"),
            (Pairs{{"adjustor", "adjuster"}, {"clame", "claim"}}));
  // The run at the very end closes after the walk.
  EXPECT_EQ(mine("policy numbr", "policy number"), (Pairs{{"numbr", "number"}}));
  // A one-word side against a three-word side is still a pair.
  EXPECT_EQ(mine("file the subrogation", "file the sub ro gation"), (Pairs{{"subrogation", "sub ro gation"}}));
}

TEST(EditAlignment, NothingBeyondTheTokenLimit) {
  const std::string at_limit = words(kMaxAlignedTokens - 1, "claim") + "brwon";
  EXPECT_EQ(mine(at_limit, words(kMaxAlignedTokens - 1, "claim") + "brown"), (Pairs{{"brwon", "brown"}}));
  const std::string over = words(kMaxAlignedTokens, "claim") + "brwon";
  EXPECT_TRUE(mine(over, words(kMaxAlignedTokens, "claim") + "brown").empty());
  EXPECT_TRUE(mine("brwon", over).empty());
}

}  // namespace
}  // namespace ferrowhistle::correction_learning

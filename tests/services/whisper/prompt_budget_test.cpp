#include "services/whisper/prompt_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "util/utf8.h"

namespace ferrowhistle::whisper {
namespace {

// A stand-in for the tokenizer: one token per word, commas included in their word.
std::size_t words(std::string_view text) {
  std::size_t n = 0;
  bool in_word = false;
  for (const char c : text) {
    const bool space = c == ' ';
    if (!space && !in_word) ++n;
    in_word = !space;
  }
  return n;
}

std::string numbered_terms(std::string start, int count) {
  for (int i = 0; i < count; ++i) start += ", T" + std::to_string(i);
  return start;
}

TEST(PromptBudgetTest, KeepsThePassPromptOrTheLargestOfItsOwnCutsThatFits) {
  const std::string user = std::string(kBuiltinPromptTerms) + ", Acme Roofing, Zeta";
  const PromptSource large{user, false, std::nullopt};
  const PromptSource small{user, true, numbered_terms(std::string(kBuiltinPromptTerms), 5000)};
  struct Case {
    const char* name;
    PromptSource source;
    std::size_t cap;
    std::size_t budget;
  };
  for (const Case& c :
       {Case{"fits whole", large, 24000, 224}, Case{"large model, tight budget", large, 24000, 10},
        Case{"small model, edition terms", small, 32000, 160}, Case{"small model, low cap", small, 300, 224}}) {
    SCOPED_TRACE(c.name);
    std::size_t longest_counted = 0;
    const auto count = [&](std::string_view text) {
      longest_counted = std::max(longest_counted, utf8::scalar_count(text));
      return words(text);
    };
    const auto at_cap = [&](std::size_t cap) { return capped_prompt(c.source, cap); };
    const auto fitted = fit_prompt_to_tokens(at_cap, c.cap, c.budget, count);
    ASSERT_TRUE(fitted.has_value());
    EXPECT_LE(words(*fitted), c.budget);
    // The pass's own rules at some cap: the same text they give there, the terms in their order.
    const std::size_t chars = utf8::scalar_count(*fitted);
    EXPECT_EQ(capped_prompt(c.source, chars), fitted);
    // The largest such cut: the next cap that gives more text no longer fits.
    for (std::size_t cap = chars + 1; cap <= c.cap; ++cap) {
      const auto larger = capped_prompt(c.source, cap);
      if (larger != fitted) {
        EXPECT_GT(words(*larger), c.budget) << cap;
        break;
      }
    }
    if (c.source.small_model) {
      EXPECT_TRUE(fitted->ends_with(", Acme Roofing, Zeta")) << "the user's terms stay";
    }
    // Counts of short texts only: the cap overshoots the fitted prompt at most a few times over.
    EXPECT_LE(longest_counted, 4 * std::max(chars, c.budget)) << "no count of the whole long list";
  }
}

TEST(PromptBudgetTest, NothingFitsOrNothingToFit) {
  const auto count = [](std::string_view text) { return words(text); };
  const auto one_long_item = [](std::size_t cap) {
    return capped_prompt({"Alpha Beta Gamma Delta", false, std::nullopt}, cap);
  };
  EXPECT_EQ(fit_prompt_to_tokens(one_long_item, 24000, 3, count), std::nullopt) << "items are never cut";
  EXPECT_EQ(fit_prompt_to_tokens(one_long_item, 24000, 0, count), std::nullopt);
  EXPECT_EQ(fit_prompt_to_tokens(one_long_item, 0, 10, count), std::nullopt);
  const auto none = [](std::size_t) -> std::optional<std::string> { return std::nullopt; };
  EXPECT_EQ(fit_prompt_to_tokens(none, 24000, 224, count), std::nullopt);
}

TEST(PromptBudgetTest, TailIsTheTrimmedEndOfThePreviousText) {
  EXPECT_EQ(prompt_tail_text(std::nullopt, 200), "");
  EXPECT_EQ(prompt_tail_text("  the roof  ", 200), "the roof");
  EXPECT_EQ(prompt_tail_text("inspected the roof", 8), "the roof");
  EXPECT_EQ(prompt_tail_text("Überweisung über", 5), "über");
}

}  // namespace
}  // namespace ferrowhistle::whisper

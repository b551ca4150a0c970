#include "services/cleanup/text_expansions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferrowhistle::cleanup {
namespace {

TEST(TextExpansionsOf, KeepsTriggerExpansionAndCaseFlagInOrder) {
  database::ExpanderSnippet a;
  a.trigger = "addr";
  a.expansion = "1 Main St";
  a.case_sensitive = false;
  a.spoken_name = "address";
  database::ExpanderSnippet b;
  b.trigger = "Sig";
  b.expansion = "Kind regards";
  const std::vector<database::ExpanderSnippet> snippets{a, b};
  EXPECT_EQ(text_expansions_of(snippets),
            (std::vector<TextExpansion>{{"addr", "1 Main St", false}, {"Sig", "Kind regards", true}}));
}

// The placeholders of an expansion are filled only when its trigger occurs, once per shortcut:
// a clipboard placeholder must not read the clipboard on every take.
TEST(ApplyTextExpansions, FillsPlaceholdersOnlyForTriggersThatOccur) {
  std::vector<std::string> filled;
  const FillPlaceholders fill = [&filled](std::string_view expansion) {
    filled.emplace_back(expansion);
    std::string out(expansion);
    if (const auto at = out.find("%clipboard%"); at != std::string::npos) out.replace(at, 11, "CLIP");
    return out;
  };
  const std::vector<TextExpansion> shortcuts{
      {"", "never", false},          {"addr", "1 Main St", false},  {"clip", "pasted %clipboard%", false},
      {"Sig", "Kind regards", true}, {"zzz", "%clipboard%", false},
  };
  EXPECT_EQ(apply_text_expansions("send to ADDR and addr, then clip. sig Sig", shortcuts, fill),
            "send to 1 Main St and 1 Main St, then pasted CLIP. sig Kind regards");
  EXPECT_EQ(filled, (std::vector<std::string>{"1 Main St", "pasted %clipboard%", "Kind regards"}));

  filled.clear();
  EXPECT_EQ(apply_text_expansions("nothing to expand: address, clipboard", shortcuts, fill),
            "nothing to expand: address, clipboard");
  EXPECT_TRUE(filled.empty());
}

// Shortcuts run in the order given (by trigger): a later one sees what an earlier one wrote.
TEST(ApplyTextExpansions, EarlierTriggersRunFirst) {
  const FillPlaceholders same = [](std::string_view expansion) { return std::string(expansion); };
  const std::vector<TextExpansion> shortcuts{{"asap", "as soon as possible", false}, {"soon", "promptly", false}};
  EXPECT_EQ(apply_text_expansions("reply asap", shortcuts, same), "reply as promptly as possible");
}

}  // namespace
}  // namespace ferrowhistle::cleanup

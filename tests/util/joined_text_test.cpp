/*
 * Checks that text pieces given as template arguments become one constant string, at compile time
 * where the result must be a constant.
 */
#include "util/joined_text.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrowhistle::text {
namespace {

constexpr FixedText kWord{"the secret store"};
constexpr FixedText kEmpty{""};

// Joined at compile time: usable where a constant is required.
static_assert(joined<"Unlock ", kWord, " and try again."> == "Unlock the secret store and try again.");
static_assert(joined<kEmpty>.empty());

TEST(JoinedText, IsOneTerminatedConstantPerCombination) {
  constexpr std::string_view text = joined<kWord, ".">;
  EXPECT_EQ(std::string(text.data()), "the secret store.") << "ends in a NUL byte";
  // Pointers are compared, not characters: naming the same pieces again must reach the same array.
  EXPECT_EQ(text.data(), (joined<kWord, ".">).data()) << "one storage per combination";
  EXPECT_EQ((joined<"a", "", "b">), "ab");
}

}  // namespace
}  // namespace ferrowhistle::text

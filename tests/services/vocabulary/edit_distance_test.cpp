#include "services/vocabulary/edit_distance.h"

#include <gtest/gtest.h>

namespace ferrowhistle::vocabulary {
namespace {

struct EditCase {
  const char* a;
  const char* b;
  std::size_t bound;
  std::optional<std::size_t> expected;
};

TEST(BoundedEditDistance, Table) {
  const EditCase cases[] = {
      {"ab", "ba", 1, 1},   // one swap
      {"abc", "ca", 3, 3},  // a swapped pair is not edited again
      {"abc", "ca", 2, std::nullopt},
      {"abc", "abc", 0, 0},  // bound 0 accepts only equal texts
      {"abc", "abd", 0, std::nullopt},
      {"", "", 0, 0},
      {"abc", "", 3, 3},
      {"abc", "", 2, std::nullopt},
      {"", "abc", 3, 3},
      {"kitten", "sitting", 3, 3},
      {"kitten", "sitting", 2, std::nullopt},
      {"hopping", "hoping", 1, 1},
      {"metoprolol", "metoprolo", 1, 1},
      {"abcdef", "badcfe", 3, 3},
      {"abcdefgh", "zzzzzzzz", 2, std::nullopt},  // rows exceed the bound early
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bounded_edit_distance(c.a, c.b, c.bound), c.expected) << c.a << " / " << c.b;
  }
}

TEST(BoundedEditDistance, WorksOnBytes) {
  // "é" is two bytes: replacing it by "e" takes a substitution and a deletion.
  EXPECT_EQ(bounded_edit_distance("caf\xC3\xA9", "cafe", 2), 2U);
}

}  // namespace
}  // namespace ferrowhistle::vocabulary

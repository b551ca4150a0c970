#pragma once
// One row of a rewrite table: the input and the text the pass must produce.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

namespace ferrowhistle::context_rules::testing {

struct RewriteCase {
  std::string_view input;
  std::string_view expected;  // equal to input for the rows that must stay unchanged
};

template <class Pass>
void expect_rewrites(std::span<const RewriteCase> cases, Pass pass) {
  for (const auto& row : cases) {
    EXPECT_EQ(pass(row.input), row.expected) << "input: \"" << row.input << "\"";
  }
}

}  // namespace ferrowhistle::context_rules::testing

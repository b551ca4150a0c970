// Sizes and counts as the core writes them into sentences: the same text as the pages for the
// same bytes (the table is shared with ui/src/kit/format.test.ts).
#include "util/number_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

namespace ferrowhistle::text {
namespace {

TEST(NumberText, GroupsThousands) {
  EXPECT_EQ(group_thousands(0), "0");
  EXPECT_EQ(group_thousands(999), "999");
  EXPECT_EQ(group_thousands(1000), "1,000");
  EXPECT_EQ(group_thousands(1'624'555'275), "1,624,555,275");
}

TEST(NumberText, WritesEachSizeAsThePagesDo) {
  std::ifstream file(std::string(FW_SOURCE_DIR) + "/tests/fixtures/sizes/byte_sizes.json");
  ASSERT_TRUE(file) << "the shared table of sizes";
  const auto cases = nlohmann::json::parse(file);
  ASSERT_FALSE(cases.empty());
  for (const auto& entry : cases) {
    const auto bytes = entry[0].get<std::uint64_t>();
    EXPECT_EQ(byte_size_text(bytes), entry[1].get<std::string>()) << bytes << " bytes";
  }
}

}  // namespace
}  // namespace ferrowhistle::text

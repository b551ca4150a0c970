// The criteria that pick one of the program's windows for sway: the title matched whole, with what
// means something to a regular expression or to sway's quoting taken literally.
#include <gtest/gtest.h>

#include "platform/linux/wayland/sway_window_placement.h"

namespace ferrowhistle::platform {
namespace {

TEST(SwayWindowCriteriaTest, MatchesThisProcessAndTheWholeTitleLiterally) {
  const struct {
    const char* title;
    const char* criteria;
  } cases[] = {
      {"Dictation status", R"([pid=42 title="^Dictation status$"])"},
      {"Quick Recall (2)", R"([pid=42 title="^Quick Recall \(2\)$"])"},
      {R"(a "quoted" \ title.*)", R"([pid=42 title="^a \"quoted\" \\ title\.\*$"])"},
      {"", R"([pid=42 title="^$"])"},
  };
  for (const auto& each : cases) EXPECT_EQ(sway_window_criteria(42, each.title), each.criteria) << each.title;
}

}  // namespace
}  // namespace ferrowhistle::platform

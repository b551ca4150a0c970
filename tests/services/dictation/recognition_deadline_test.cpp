// The limits of a take's recognition: stretched with the windows the take cuts and with the
// machine's load, never below the floor, never past four times the quiet limits.
#include "services/dictation/recognition_deadline.h"

#include <gtest/gtest.h>

namespace ferrowhistle::dictation {
namespace {

using namespace std::chrono_literals;

TEST(RecognitionDeadlineTest, TheLimitsGrowWithTheTakesWindowsAndTheMachinesLoad) {
  const struct {
    const char* name;
    double seconds;
    double load;
    std::chrono::milliseconds deadline;
    std::chrono::milliseconds abandon_wait;
  } cases[] = {
      {"no speech at all", -1.0, 0.0, 1260s, 30s},
      {"a short take: one window and a second pass", 10.0, 0.5, 1260s, 30s},
      {"a whole window", 30.0, 1.0, 1260s, 30s},
      {"one second past it: a second window", 31.0, 1.0, 1860s, 30s},
      {"five minutes: twelve windows", 300.0, 1.0, 60s + 13 * 600s, 30s},
      {"a busy machine", 10.0, 2.0, 2520s, 60s},
      {"a machine busier than four times over", 10.0, 9.0, 5040s, 120s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RecognitionLimits limits = recognition_limits(c.seconds, c.load);
    EXPECT_EQ(limits.deadline, c.deadline);
    EXPECT_EQ(limits.abandon_wait, c.abandon_wait);
  }
}

}  // namespace
}  // namespace ferrowhistle::dictation

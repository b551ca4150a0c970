/*
 * Checks take_rms over whole takes, from no samples to mixed levels.
 */
#include "services/audio/levels.h"

#include <gtest/gtest.h>

#include <vector>

namespace ferrowhistle::audio {
namespace {

TEST(TakeRms, OfWholeTakes) {
  const struct {
    const char* name;
    std::vector<float> samples;
    // Root of the mean square: {0.3, 0.4} gives sqrt((0.09 + 0.16) / 2) = 0.35355339.
    float expected;
  } cases[] = {
      {"no samples", {}, 0.0f},
      {"silence", std::vector<float>(16000, 0.0f), 0.0f},
      {"a steady level, either sign", {0.5f, -0.5f, 0.5f, -0.5f}, 0.5f},
      {"mixed", {0.3f, 0.4f}, 0.35355339f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(take_rms(c.samples), c.expected) << c.name;
}

}  // namespace
}  // namespace ferrowhistle::audio

// What a take keeps of the engine's work while it records: only under the key it was made under,
// windows only in order and none after the take's windows were closed, and digests that tell
// windows apart by every sample.
#include "services/engine/take_ahead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ferrowhistle::engine {
namespace {

// Builds a window whose other fields are fixed or follow from the index, so two calls with the
// same arguments compare equal and whole vectors can be checked at once.
RecognisedWindow window(std::size_t index, std::string text) {
  return {index, 480000, index + 100, std::move(text), {}};
}

TEST(TakeAheadTest, ResultsAreKeptUnderTheirKeyAndForgottenWhenAnotherKeyComes) {
  // The two other keys each differ from the first in one field, so a change in either field alone
  // must be enough to separate results.
  const AheadKey first{1, 7};
  const AheadKey later_setting{1, 8};
  const AheadKey other_engine{2, 7};
  TakeAhead take;
  take.keep_language(first, "de");
  take.keep_window(first, window(0, "one"));
  EXPECT_EQ(take.language(first), "de");
  EXPECT_EQ(take.windows(first), std::vector{window(0, "one")});
  for (const AheadKey& other : {later_setting, other_engine}) {
    EXPECT_EQ(take.language(other), std::nullopt);
    EXPECT_TRUE(take.windows(other).empty());
    EXPECT_TRUE(take.wants_window(other, 0)) << "under another key the take starts again";
    EXPECT_FALSE(take.wants_window(other, 1));
  }
  // Storing under a new key replaces what the old one held: the take keeps results for one key at
  // a time, so going back to the first key finds nothing.
  take.keep_window(later_setting, window(0, "again"));
  EXPECT_EQ(take.language(later_setting), std::nullopt) << "the language found under the old key is gone";
  EXPECT_TRUE(take.windows(first).empty());
  EXPECT_EQ(take.windows(later_setting), std::vector{window(0, "again")});
}

TEST(TakeAheadTest, WindowsAreKeptInOrderUntilTheyAreClosed) {
  const AheadKey key{1, 1};
  TakeAhead take;
  EXPECT_TRUE(take.wants_window(key, 0));
  EXPECT_FALSE(take.wants_window(key, 1));
  // Window 1 offered before window 0 is discarded, not held back: once window 0 is in, index 1 is
  // filled by "two" and not by this text.
  take.keep_window(key, window(1, "out of turn"));
  EXPECT_TRUE(take.windows(key).empty());
  take.keep_window(key, window(0, "one"));
  take.keep_window(key, window(1, "two"));
  EXPECT_EQ(take.windows(key), (std::vector{window(0, "one"), window(1, "two")}));
  EXPECT_TRUE(take.wants_window(key, 2));
  take.close_windows();
  EXPECT_FALSE(take.wants_window(key, 2));
  // Window 2 is next in turn here, so only the closing can refuse it; the two windows already kept
  // stay readable.
  take.keep_window(key, window(2, "three"));
  EXPECT_EQ(take.windows(key).size(), 2U) << "the stop recognises the rest";
  EXPECT_FALSE(take.dropped());
  take.drop();
  EXPECT_TRUE(take.dropped());
}

TEST(TakeAheadTest, TheDigestSeesEverySampleAndTheLength) {
  std::vector<float> samples(480000);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::sin(static_cast<float>(i) * 0.01f);
  const std::uint64_t digest = window_digest(samples);
  EXPECT_EQ(window_digest(samples), digest);
  // The first, a middle and the last sample are tried, so a digest that skipped either end would
  // fail.
  for (const std::size_t at : {std::size_t{0}, std::size_t{240000}, samples.size() - 1}) {
    std::vector<float> changed = samples;
    // Sine values stay below 2, so this moves the sample up to the very next float; a digest that
    // rounded its input would miss it.
    changed[at] = std::nextafter(changed[at], 2.0f);
    EXPECT_NE(window_digest(changed), digest) << "one step at sample " << at;
  }
  // The two zeros compare equal as numbers and differ only in the sign bit.
  std::vector<float> negative_zero(4, 0.0f), positive_zero(4, 0.0f);
  negative_zero[2] = -0.0f;
  EXPECT_NE(window_digest(negative_zero), window_digest(positive_zero)) << "bit for bit";
  // With all samples alike, only the length can tell these apart.
  EXPECT_NE(window_digest(std::vector<float>(3, 0.0f)), window_digest(std::vector<float>(4, 0.0f)));
}

}  // namespace
}  // namespace ferrowhistle::engine

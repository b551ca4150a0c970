#include "services/cleanup/personal_corrections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferrowhistle::cleanup {
namespace {

// The two fields the corrections read of a learning target and of each of its originals.
struct Original {
  std::string original;
  bool applies = true;
};
struct Target {
  std::string target;
  std::vector<Original> originals;
};

TEST(PersonalCorrectionsFromTargets, AppliedOriginalsFirstSpellingWinsLongestFirst) {
  const std::vector<Target> targets{
      {"metformin", {{"met forming"}, {"Metforman"}, {"metformen", false}}},
      {"Metformin XR", {{"metforman"}, {"met form in"}}},  // metforman already taken, in another case
      {"Dr Xylander", {{"doctor zylander"}, {"Zylander"}, {"zylandr"}}},
      {"abba", {{"ab\xC3\xA1"}, {"abaa"}}},  // four characters each: bytes decide
  };
  EXPECT_EQ(personal_corrections_from_targets(targets), (std::vector<CorrectionPair>{
                                                            {"doctor zylander", "Dr Xylander"},
                                                            {"met form in", "Metformin XR"},
                                                            {"met forming", "metformin"},
                                                            {"Metforman", "metformin"},
                                                            {"Zylander", "Dr Xylander"},
                                                            {"zylandr", "Dr Xylander"},
                                                            {"abaa", "abba"},
                                                            {"ab\xC3\xA1", "abba"},
                                                        }));
  EXPECT_TRUE(personal_corrections_from_targets(std::vector<Target>{}).empty());
}

TEST(ApplyPersonalCorrections, WholeWordsCaselessInListOrder) {
  const std::vector<CorrectionPair> pairs{
      {"met forming", "metformin"},
      {"", "nothing"},
      {"Zylander", "Xylander"},
      {"colour scheme", "color"},  // not a plausible misrecognition
  };
  EXPECT_EQ(apply_personal_corrections("MET FORMING daily; zylanders and ZYLANDER, colour scheme", pairs, false),
            "metformin daily; zylanders and Xylander, color");
  EXPECT_EQ(apply_personal_corrections("MET FORMING daily; zylanders and ZYLANDER, colour scheme", pairs, true),
            "metformin daily; zylanders and Xylander, colour scheme");
  EXPECT_EQ(apply_personal_corrections("", pairs, false), "");
}

TEST(ApplyCorrectionPairs, TrustedPairsSkipThePlausibilityTestAndRunLast) {
  const std::vector<CorrectionPair> pairs{
      {"ECG", "Electrocardiogram"},  // misheard under 4 bytes: never plausible
      {"wreck tall", "rectal"},      // 4 edits over 10 characters: plausible
      {"rectal", "rectum"},
  };
  EXPECT_EQ(apply_correction_pairs("ecg and wreck tall", pairs, {}), "ecg and rectum");
  // Trusted pairs are found by their lowercased texts and run after the others, so the
  // "rectal" pair no longer sees the "rectal" that a trusted pair writes.
  const text::TextPairSet trusted{{"ecg", "electrocardiogram"}, {"wreck tall", "rectal"}};
  EXPECT_EQ(apply_correction_pairs("ecg and wreck tall", pairs, trusted), "Electrocardiogram and rectal");
}

}  // namespace
}  // namespace ferrowhistle::cleanup

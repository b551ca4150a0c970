#include "util/punctuation_class.h"

#include <gtest/gtest.h>

namespace ferrowhistle::text {
namespace {

// Opening punctuation: brackets and quotes that open (Ps, Pi). Closing: those that close (Pe, Pf)
// and the marks that end or split a sentence, in any script. Straight quotes, dashes and symbols
// are neither.
TEST(PunctuationClass, OpeningAndClosingPunctuation) {
  const struct {
    char32_t c;
    bool opening;
    bool closing;
  } cases[] = {
      {U'(', true, false},      {U'[', true, false},      {U'{', true, false},  {U'\u201C', true, false},
      {U'\u00AB', true, false}, {U'\u300C', true, false}, {U')', false, true},  {U']', false, true},
      {U'\u201D', false, true}, {U'\u00BB', false, true}, {U'.', false, true},  {U',', false, true},
      {U';', false, true},      {U':', false, true},      {U'!', false, true},  {U'?', false, true},
      {U'\u3002', false, true}, {U'\u061F', false, true}, {U'"', false, false}, {U'\'', false, false},
      {U'-', false, false},     {U'a', false, false},     {U' ', false, false}, {U'$', false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    EXPECT_EQ(is_opening_punctuation(c.c), c.opening);
    EXPECT_EQ(is_closing_punctuation(c.c), c.closing);
  }
}

}  // namespace
}  // namespace ferrowhistle::text

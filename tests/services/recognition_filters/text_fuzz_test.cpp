// Random text, valid and invalid UTF-8, through every text operation: nothing crashes, the
// output is valid UTF-8 and the structural promises hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "services/recognition_filters/hallucination_filter.h"
#include "services/recognition_filters/medical_fixes.h"
#include "services/recognition_filters/repetition_stripping.h"
#include "services/recognition_filters/sentences.h"
#include "services/recognition_filters/word_forms.h"
#include "support/log_capture.h"
#include "support/random_text.h"
#include "util/trim.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::recognition_filters {
namespace {

// Pieces chosen so that repeats, sign-offs, numbers and terminators turn up often.
const test::RandomTextRecipe kRecipe{
    .pieces = {"the",      "roof",       "leaks", "thanks for watching",
               "mellitus", "bibascular", "no",    "I",
               "think",    "Subscribe",  "3.5",   "you",
               "ΣΟΦΟΣ",    "école",      "İ",     "水",
               "🙂",     "a afebrile", "okay",  "\"",
               ")",        "'",          ".",     "!",
               "?",        ",",          "...",   "-"},
    .gaps = {" ", " ", " ", "  ", "\t", "\n", "\r\n", "\u00A0", "\u3000", "\u2028", ""},
    .max_parts = 40,
    .raw_bytes_percent = 8,  // stray continuation bytes, truncated sequences, surrogates, overlongs
    .repeat_percent = 20};

// Counts line feeds only, so "\r\n" is one line break and U+2028 is none.
std::size_t lines_of(std::string_view text) { return std::count(text.begin(), text.end(), '\n'); }

TEST(EngineTextFuzzTest, RandomTextStaysValidUtf8) {
  ferrowhistle::testing::LogCapture quiet;  // keep removals out of the test output
  // The fixed seed gives the same texts on every run, so the iteration number in the trace is
  // enough to find a failing one again.
  test::RandomText random(20240611, kRecipe);
  for (int iteration = 0; iteration < 4000; ++iteration) {
    const std::string text = random.next();
    SCOPED_TRACE(::testing::Message() << "iteration " << iteration);
    const bool medical_fixes = iteration % 2 == 0;

    // Each text runs with both window flags, but the medical fixes alternate from one text to the
    // next.
    for (const bool window_continues : {false, true}) {
      const std::string filtered = filter_hallucinations(text, window_continues, medical_fixes);
      ASSERT_TRUE(utf8::is_valid(filtered));
      // Trimming the result again must change nothing, so the filter may not leave white space at
      // either end.
      ASSERT_EQ(text::trim_white_space(filtered), filtered);
    }

    const std::string stripped = strip_repetitions_per_line(text);
    ASSERT_TRUE(utf8::is_valid(stripped));
    // Lines may become shorter but must not be joined or dropped.
    ASSERT_EQ(lines_of(stripped), lines_of(text));

    ASSERT_TRUE(utf8::is_valid(apply_medical_repeat_fixes(text)));

    // The checks below need valid UTF-8 to start from. The sentences and words are views into this
    // string, so it has to outlive them.
    const std::string clean = utf8::sanitize(text);
    std::string joined;
    for (std::string_view sentence : split_sentences(clean)) {
      ASSERT_FALSE(sentence.empty());
      joined.append(sentence);
    }
    // Splitting must lose nothing: the sentences, put together in order, give back the text with
    // all its spaces.
    ASSERT_EQ(joined, clean);
    for (std::string_view word : text::split_words(clean)) ASSERT_TRUE(utf8::is_valid(normalize_word(word)));
    // Empties the shared capture so that lines do not pile up over 4000 rounds.
    quiet.clear();
  }
}

}  // namespace
}  // namespace ferrowhistle::recognition_filters

// Whole dictations through the clean-up passes that exist, in the order the clean-up chain runs
// them: case repair and spelling first, then every later pass sees only the placeholder tokens of
// the spelled words, which are put back at the end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "restore_tokens.h"
#include "services/cleanup/command_forms.h"
#include "services/cleanup/decoder_case.h"
#include "services/cleanup/filler_words.h"
#include "services/cleanup/placeholder_tokens.h"
#include "services/cleanup/punctuation_cleanup.h"
#include "services/cleanup/replacement_engine.h"
#include "services/cleanup/self_corrections.h"
#include "services/cleanup/sign_offs.h"
#include "services/cleanup/spelling_mode.h"
#include "services/cleanup/spoken_formatting.h"
#include "services/cleanup/spoken_punctuation.h"
#include "services/cleanup/term_set.h"
#include "services/context_rules/context_rules.h"
#include "services/context_rules/legal_citations.h"
#include "services/recognition_filters/medical_fixes.h"
#include "services/recognition_filters/repetition_stripping.h"
#include "services/term_snap/dictionary_index.h"
#include "services/term_snap/term_snap.h"
#include "support/log_capture.h"
#include "support/random_text.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::cleanup {
namespace {

using testing::restore_tokens;

// Correction and expansion pairs that would rewrite the spelled words if they could see them.
const std::vector<std::pair<std::string, std::string>> kPairs{
    {"smith", "Smyth"}, {"jones", "Joans"}, {"nasa", "Nassau"}, {"lloyd", "Floyd"}, {"obrien", "OBrian"}};

// The static local builds the index once, and the thousands of runs below share it. Its one term,
// "Kowalsky", is a letter away from "Kowalski", so the snapping pass has a reason to change a word
// that was said but not spelled.
std::shared_ptr<const term_snap::TermSnapIndex> snap_index() {
  static const auto index = [] {
    database::DictionaryTerm term;
    term.id = "user-kowalsky";
    term.term = "Kowalsky";
    term.category = "general";
    const std::vector<database::DictionaryTerm> rows{term};
    return std::shared_ptr<const term_snap::TermSnapIndex>(term_snap::build_term_snap_index(rows));
  }();
  return index;
}

// The text and the placeholder list belong together: a token carries only an index into the list,
// so the text cannot be restored with the list of another run.
struct Spoken {
  std::string text;  // the tokens still in place
  PlaceholderList placeholders;
  std::vector<std::string> spelled_words;
};

// Runs one dictation through the passes and returns it with the tokens still in place. Restoring
// is left to the caller, so that a test can look at the tokens themselves first.
Spoken run_spelling_passes(std::string_view raw) {
  // The slot pointer is not null; it points to a default-constructed value, so these runs need no
  // database.
  const DatabaseSlot no_database = std::make_shared<DatabaseSlot::element_type>();
  TermSetCache term_set;
  Spoken out;
  std::string text = repair_decoder_case(raw, no_database, term_set);
  text = split_no_space_forms(text);
  text = spell_titled_names(text);
  // Has to run before the spelling pass, because it looks for the keyword that pass uses up.
  // "doctor spell S M I T H" becomes "Dr. spell S M I T H" here, and the letters turn into a token
  // only afterwards.
  text = spell_after_doctor(text);
  // From here on the text holds a token in place of each spelled word, and the word itself sits in
  // the placeholder list. A pass moved above this call would see the bare letters instead.
  SpellingResult spelled = apply_spelling_pass(text, out.placeholders);
  out.spelled_words = std::move(spelled.spelled_words);
  // Only the word list was moved out of the result above; its text member is untouched and can
  // still be read.
  text = text::join_words(text::split_words(recognition_filters::apply_medical_repeat_fixes(spelled.text)));
  text = term_snap::snap_terms(text, *snap_index(), true);
  text = context_rules::apply_context_rules(text, "insurance");
  // Each pair works on the output of the pair before. None of the replacements is itself a key, so
  // the order does not matter; a new pair such as "smyth" would change that. With these pairs
  // "smith and spell S M I T H" gives "Smyth and Smith".
  for (const auto& [from, to] : kPairs) text = apply_replacements(text, from, to, false);
  text = apply_command_forms(text);
  text = apply_spoken_punctuation(text);
  // Comes after the spoken marks have become punctuation, so a retraction finds the sentence it
  // refers to. In "call spell S M I T H period scratch that period call spell J O N E S period"
  // the first token leaves with its sentence, and only the token with index 1 remains in the text.
  text = collapse_self_corrections(text);
  text = remove_filler_words(text);
  text = clean_punctuation_and_caps(text, true);
  text = recognition_filters::strip_repetitions_per_line(text);
  text = context_rules::format_legal_citations(text);
  out.text = format_sign_off(text);
  return out;
}

// Most rows put a word in the path of a later pass, such as a replacement pair, a spoken mark or a
// repetition. The spelled list holds every word in the order spoken, with repeats and retracted
// words included, so it can be longer than what the written text shows.
TEST(SpellingChain, SpelledWordsSurviveEveryPass) {
  struct Case {
    const char* spoken;
    const char* written;
    std::vector<std::string> spelled;
  };
  const Case cases[] = {
      {"please send it to spell S M I T H period", "Please send it to Smith.", {"Smith"}},
      {"smith and spell S M I T H are one person period", "Smyth and Smith are one person.", {"Smith"}},
      {"um the claim is for spell J O N E S comma thanks", "The claim is for Jones, thanks.", {"Jones"}},
      {"spell all caps N A S A sent nasa a report period", "NASA sent Nassau a report.", {"NASA"}},
      {"write spell L L O Y D not lloyd period", "Write Lloyd not Floyd.", {"Lloyd"}},
      // The punctuation pass ends a text with a full stop only after a letter or digit; a token
      // is neither.
      {"kowalski is spelled spell K O W A L S K I", "Kowalsky is spelled Kowalski", {"Kowalski"}},
      {"doctor spell S M I T H will call period", "Dr. Smith will call.", {"Smith"}},
      {"spell S M I T H C O M M A new line the policy", "Smith,\nThe policy", {"Smith"}},
      {"spell S M I T H spell S M I T H twice period", "Smith Smith twice.", {"Smith", "Smith"}},
      {"spell S M I T H S M I T H S M I T H", "Smithsmithsmith", {"Smithsmithsmith"}},
      {"call spell cap O cap B R I E N today period", "Call OBrien today.", {"OBrien"}},
      {"Please Spell S M I T H Comma Then Call", "Please Smith, then call.", {"Smith"}},
      // The sign-off pass sees a token where the name will be, so the line keeps its full stop.
      {"best regards new line spell J O N E S period", "Best regards\nJones.", {"Jones"}},
      // A retracted spelling goes with the sentence it belongs to.
      {"call spell S M I T H period scratch that period call spell J O N E S period",
       "Call Jones.",
       {"Smith", "Jones"}},
  };
  // Needs a name to live until the end of the test; an unnamed temporary would be gone before the
  // loop starts.
  const ferrowhistle::testing::LogCapture quiet;
  for (const Case& c : cases) {
    const Spoken spoken = run_spelling_passes(c.spoken);
    EXPECT_EQ(restore_tokens(spoken.text, spoken.placeholders), c.written) << c.spoken;
    // Checked apart from the text, because a retracted word such as the "Smith" before "Jones"
    // leaves no trace there.
    EXPECT_EQ(spoken.spelled_words, c.spelled) << c.spoken;
  }
}

// Whatever the dictation, each token comes through whole (or goes whole with a retracted
// sentence), and no stray token byte is left once the words are back.
TEST(SpellingChain, TokensStayWholeOnRandomDictations) {
  // The pieces mix keywords, letters in several spellings, marks, titles and retractions, so that
  // passes meet each other's phrases. The empty gap can glue two pieces into one word. The raw
  // bytes can break UTF-8 or imitate the bytes of a token, which the checks below have to allow
  // for.
  const test::RandomTextRecipe recipe{.pieces = {"spell",
                                                 "spell S M I T H",
                                                 "spell J-O-N-E-S",
                                                 "cap spell N A S A",
                                                 "S M I T H",
                                                 "S-M-I-T-H",
                                                 "S. M. I. T. H.",
                                                 "sierra mike",
                                                 "all caps",
                                                 "cap",
                                                 "N A S A",
                                                 "doctor",
                                                 "Mr.",
                                                 "Nguyen",
                                                 "Comma",
                                                 "comma",
                                                 "period",
                                                 "new line",
                                                 "scratch that",
                                                 "no wait",
                                                 "um",
                                                 "you know",
                                                 "smith",
                                                 "Smith",
                                                 "a",
                                                 "I",
                                                 "-report",
                                                 "Dear",
                                                 "All",
                                                 "\xC3\x89",
                                                 "\xE2\x80\x91",
                                                 ",",
                                                 ".",
                                                 "-"},
                                      .gaps = {" ", " ", " ", "  ", "\t", "\n", "", ", ", ". "},
                                      .max_parts = 24,
                                      .raw_bytes_percent = 5};
  const ferrowhistle::testing::LogCapture quiet;
  // The fixed seed gives the same inputs on each run, so the index and text in a failure message
  // can be found again.
  test::RandomText random(90231u, recipe);
  int with_spelling = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string input = random.next();
    const Spoken spoken = run_spelling_passes(input);
    // Counts dictations with at least one spelled word, not the words.
    with_spelling += spoken.spelled_words.empty() ? 0 : 1;
    // Holds for broken input too: whatever raw bytes went in, the result has to be valid UTF-8.
    ASSERT_TRUE(utf8::is_valid(spoken.text)) << i << ": " << input;
    // The list starts empty and only the spelling pass receives it, so entry k is the k-th spelled
    // word. With entries from another pass the two would differ.
    ASSERT_EQ(spoken.placeholders, spoken.spelled_words) << input;
    for (std::size_t k = 0; k < spoken.placeholders.size(); ++k) {
      const std::string token = placeholder_token(k);
      const std::size_t first = spoken.text.find(token);
      // A token may be missing, since a retraction can remove it, but a second copy would write
      // the word twice. The npos test has to come first: npos + 1 wraps to 0 and would search from
      // the start. The closing byte keeps the token for 1 from matching inside the token for 12.
      ASSERT_TRUE(first == std::string::npos || spoken.text.find(token, first + 1) == std::string::npos)
          << i << ": " << input;
    }
    // The bytes that open and close a token; the index digits between them are not searched for.
    const std::string token_bytes("\x02\x03", 2);
    // Raw bytes in the dictation may include these two, and then finding one in the result proves
    // nothing about a torn token. Such inputs skip only the last check; the ones above have
    // already run.
    if (input.find_first_of(token_bytes) != std::string::npos) continue;
    const std::string written = restore_tokens(spoken.text, spoken.placeholders);
    // Restoring replaces whole tokens, so a token that lost its start or end leaves a byte behind
    // here.
    ASSERT_EQ(written.find_first_of(token_bytes), std::string::npos) << i << ": " << input;
  }
  // More than a fifth of the 3000 dictations must spell something. Without spelled words the loop
  // over the tokens has nothing to check, and the test would pass without testing anything.
  EXPECT_GT(with_spelling, 600);  // the recipe really spells
}

}  // namespace
}  // namespace ferrowhistle::cleanup

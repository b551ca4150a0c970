#include "services/cleanup/decoder_case.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "services/cleanup/case_words.h"
#include "services/cleanup/first_names.h"
#include "services/cleanup/term_set.h"
#include "services/storage/open_database.h"
#include "services/vocabulary/word_tests.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace ferrowhistle::cleanup {
namespace {

struct DecoderCase {
  const char* input;
  const char* expected;
};

const vocabulary::WordLists& lexicon() { return vocabulary::embedded_word_lists(); }

// What the repair does once the trigger fired on the whole take; the inputs hold a shortcut
// named "my signature", the case term "Blue Sky" and the user's term word "colon".
std::string repair(std::string_view text) {
  static const CaseRepairInputs inputs{
      .spoken_names = {"my signature"},
      .case_terms = {"Blue Sky"},
      .term_words = std::make_shared<const vocabulary::WordSet>(vocabulary::WordSet{"colon", "closing"})};
  return repair_title_case(text, inputs, lexicon());
}

TEST(DecoderCase, RepairOfTitleCasedSentences) {
  const DecoderCase cases[] = {
      // The sentence start keeps its capital; a single "A" is the article before a word that can
      // follow one, and a letter after a noun ("Coverage A").
      {"Please Add A Comma After The Date", "Please add a comma after the date"},
      {"Coverage A Applies To The Dwelling Comma Not The Shed",
       "Coverage A applies to the dwelling comma not the shed"},
      {"Under Plan A Worked Comma The Roof Was Paid", "Under plan A worked comma the roof was paid"},
      {"Meeting With The Board Today", "Meeting With The Board Today"},  // no command word: untouched
      // Spoken punctuation words: kept at a sentence start, lowercased in mid-sentence even when
      // they are a dictionary term.
      {"Comma Placement Is Hard Comma Really", "Comma placement is hard comma really"},
      {"Send The File Colon Now", "Send the file colon now"},
      {"Is That Right Question Mark", "Is that right question mark"},
      {"Thanks New Line", "Thanks new line"},
      // After a spoken "period" (or "full stop") the next word starts a sentence.
      {"We Left Period Then We Went Home Comma", "We left period Then we went home comma"},
      {"We Left Full Stop, Then We Went Home Comma", "We left full stop, Then we went home comma"},
      // Each sentence is judged on its own.
      {"The Board Met. We Went Home Comma Happy", "The Board Met. We went home comma happy"},
      // Names, titles with their names, acronyms, institutions, numbered references.
      {"we saw Doctor John Smith today Comma", "we saw Doctor John Smith today comma"},
      {"we met Anna today Comma", "we met Anna today comma"},
      {"the USA Team Met Comma", "the USA team met comma"},
      {"at the County Court Comma", "at the County Court comma"},
      {"we cite Rule 12 and Exhibit 4 Comma", "we cite Rule 12 and Exhibit 4 comma"},
      {"See Rule 12 And Exhibit 4 Comma", "See Rule 12 and Exhibit 4 comma"},
      {"a Rule of thumb Comma", "a rule of thumb comma"},
      // Words the lexicon does not know keep their capital, and a capital kept inside a run keeps
      // the whole run.
      {"we flew to Kuala Lumpur Comma", "we flew to Kuala Lumpur comma"},
      {"at the Supreme Court Comma", "at the Supreme Court comma"},
      {"we ate \xC3\x89"
       "clair Cake Comma",
       "we ate \xC3\x89"
       "clair Cake comma"},
      // The words around a name are the sentence's: function words break a run and keep no
      // capital beside a name.
      {"Spoke With Maria About The Roof Comma", "Spoke with Maria about the roof comma"},
      {"Spoke With Him About The Roof Comma", "Spoke with him about the roof comma"},
      {"we flew to Kuala Lumpur On Friday Comma", "we flew to Kuala Lumpur on Friday comma"},
      {"paid by Bank Of America Comma", "paid by Bank of America comma"},
      {"sent to Harbor Mutual Insurance Company Comma", "sent to Harbor Mutual Insurance Company comma"},
      {"we met Maria Lopez And Her Lawyer Comma", "we met Maria Lopez and her lawyer comma"},
      {"we Met Maria Comma", "we met Maria comma"},
      {"we Met Maria Summers Yesterday Comma", "we met Maria Summers yesterday comma"},
      {"we met Officer Maria Lopez Comma", "we met Officer Maria Lopez comma"},
      {"we flew with Okafor Roofing Comma", "we flew with Okafor Roofing comma"},
      // A word with a clitic is read by its stem: a common word's possessive or a contraction is
      // the sentence's; a name's possessive keeps its capital, and the word it owns does not.
      {"The Insured's Car Was Towed Period", "The insured's car was towed period"},
      {"We Don't Know Who Owns The Fence Period", "We don't know who owns the fence period"},
      {"The Contractor Can't Start Until Monday Period", "The contractor can't start until Monday period"},
      {"Called Maria's Cell Twice Period", "Called Maria's cell twice period"},
      {"sent to Okafor Roofing's Office Comma", "sent to Okafor Roofing's office comma"},
      {"we flew to Kuala Lumpur's Airport Comma", "we flew to Kuala Lumpur's airport comma"},
      // A house number, the street's name and its street word are a place.
      {"Inspected The Garage At 18 Birch Street Period", "Inspected the garage at 18 Birch Street period"},
      {"Met The Tenant At 305 Pine Court Comma Then Left", "Met the tenant at 305 Pine Court comma then left"},
      {"Paid 18 Dollars For The Street Sign Comma", "Paid 18 dollars for the street sign comma"},
      {"Found 3 Loose Tiles On The Road Comma", "Found 3 loose tiles on the road comma"},
      // A place's name after a preposition, as the word classes name places; a title lends no
      // capital to a function word after it.
      {"Met The Appraiser In Green Bay On Monday Period", "Met the appraiser in Green Bay on Monday period"},
      {"Drove From Baton Rouge To Salt Lake City Period", "Drove from Baton Rouge to Salt Lake City period"},
      {"The Roof Is In Good Shape Period", "The roof is in good shape period"},
      {"The High Point Of The Roof Is Damaged Period", "The high point of the roof is damaged period"},
      {"She Moved In With Her Sister In Boston Period", "She moved in with her sister in Boston period"},
      // Modal verbs and months.
      {"we met in May Comma so May we go", "we met in May comma so may we go"},
      // Case terms only when written exactly; the user's term words keep their capital.
      {"we booked Blue Sky Comma then", "we booked Blue Sky comma then"},
      {"we booked Blue sky Comma then", "we booked blue sky comma then"},
      {"we are Closing Comma then", "we are Closing comma then"},
      // Hyphenated words lose every part's capital.
      {"a Follow-Up Call Comma", "a follow-up call comma"},
      // Salutations.
      {"Dear All Comma", "Dear all comma"},
      {"Dear Doctor Comma", "Dear Doctor comma"},
      {"", ""},
  };
  for (const DecoderCase& c : cases) EXPECT_EQ(repair(c.input), c.expected) << c.input;
}

TEST(DecoderCase, Trigger) {
  const std::vector<std::string> names{"my signature"};
  struct Trigger {
    const char* text;
    bool fires;
  };
  const Trigger cases[] = {
      {"Please Add A Comma", true},
      {"Comma first", false},  // at a sentence start
      {"one. Period", false},
      {"we said Period", true},
      {"a Question Mark", true},
      {"a question Mark", true},
      {"a Question  Mark", true},
      {"a Question\tMark", false},  // only spaces make a pair
      {"Insert My Signature", true},
      {"now insert My signature", true},
      {"insert my signature", false},
      {"Insert Your Signature", false},
      {"Meeting With The Board Today", false},
      {"", false},
  };
  for (const Trigger& c : cases) EXPECT_EQ(has_spurious_title_case(c.text, names), c.fires) << c.text;
  EXPECT_FALSE(has_spurious_title_case("Insert My Signature", {}));
}

TEST(DecoderCase, Salutations) {
  const DecoderCase cases[] = {
      {"Dear All,", "Dear all,"},
      {"Dear ALL,", "Dear ALL,"},
      {"Hello. Dear Team", "Hello. Dear team"},
      {"we said Dear Team", "we said Dear Team"},  // not at a sentence start
      {"Dear MR. Smith", "Dear Mr. Smith"},
      {"Dear MR, Smith", "Dear Mr. Smith"},
      {"dear MRS. Jones", "dear Mrs. Jones"},
      {"Dear MR. smith", "Dear MR. smith"},
      {"Dear Mr. Smith", "Dear Mr. Smith"},
      {"Dear MR.", "Dear MR."},
      {"Dear  All", "Dear  all"},
      {"Dear\tAll", "Dear\tAll"},  // only spaces count
      {"", ""},
  };
  for (const DecoderCase& c : cases) EXPECT_EQ(fix_salutation_case(c.input), c.expected) << c.input;
}

TEST(DecoderCase, WordTests) {
  for (const char* word : {"Follow-Up", "Covid-19", "Anna",
                           "\xC3\x89"
                           "clair"}) {
    EXPECT_TRUE(is_title_case_word(word)) << word;
  }
  for (const char* word : {"A", "I", "USA", "anna", "McDonald", "O'Brien", "Follow-up", "12", "A-"}) {
    EXPECT_FALSE(is_title_case_word(word)) << word;
  }
  EXPECT_TRUE(is_sentence_start("x", 0));
  EXPECT_TRUE(is_sentence_start("done. (\"Then", 8));
  EXPECT_TRUE(is_sentence_start("a\n Then", 3));
  EXPECT_FALSE(is_sentence_start("a, Then", 3));
  EXPECT_TRUE(is_common_word("we", lexicon()));
  EXPECT_TRUE(is_common_word("follow-up", lexicon()));
  EXPECT_TRUE(is_common_word("covid-19", lexicon()) == lexicon().is_english_word("covid"));
  EXPECT_FALSE(is_common_word("zentovar", lexicon()));
  EXPECT_FALSE(
      is_common_word("\xC3\xA9"
                     "clair",
                     lexicon()));  // not ASCII letters

  const auto words = split_case_words("'tis O'Brien's -- follow-up- 12th \xE2\x80\x99x\xE2\x80\x99");
  std::vector<std::string_view> texts;
  for (const CaseWord& word : words) texts.push_back(word.text);
  EXPECT_EQ(texts, (std::vector<std::string_view>{"tis", "O'Brien's", "follow-up", "12th", "x"}));

  EXPECT_TRUE(is_first_name("yvonne"));
  EXPECT_TRUE(is_first_name("jean-pierre"));
  EXPECT_TRUE(is_first_name("jones"));
  EXPECT_FALSE(is_first_name("Yvonne"));  // callers lowercase first
  EXPECT_FALSE(is_first_name("comma"));
}

// The pass with its stored inputs read from a real database file.
class DecoderCaseStore : public ::testing::Test {
 protected:
  using Connection = DatabaseSlot::element_type;

  void SetUp() override {
    auto db = storage::open_database(folder_.path() / "ferrowhistle.db");
    ASSERT_TRUE(db) << db.error().display();
    slot_ = std::make_shared<Connection>(std::move(*db));
    log_.clear();
  }
  void exec(const std::string& sql) {
    auto db = slot_->lock();
    auto status = (*db)->execute(sql);
    ASSERT_TRUE(status) << status.error().display();
  }
  void add_term(const std::string& id, const std::string& term) {
    exec("INSERT INTO dictionary (id, term, alternatives, category, created_at) VALUES ('" + id + "', '" + term +
         "', '[]', 'general', '2024-01-01T00:00:00+00:00')");
  }
  void add_shortcut(const std::string& trigger, const std::string& spoken_name) {
    exec("INSERT INTO expander_snippets (id, trigger, expansion, created_at, spoken_name) VALUES ('" + trigger +
         "', '" + trigger + "', 'x', '2024-01-01T00:00:00+00:00', '" + spoken_name + "')");
  }

  test::TempFolder folder_;
  DatabaseSlot slot_;
  TermSetCache terms_;
  ferrowhistle::testing::LogCapture log_;
};

TEST_F(DecoderCaseStore, ReadsShortcutNamesAndTerms) {
  add_shortcut("sig", "Insert: My Signature");
  add_term("a", "Blue Sky");
  add_term("b", "closing");
  EXPECT_EQ(repair_decoder_case("now Insert My Signature, for Blue Sky.", slot_, terms_, lexicon()),
            "now insert my signature, for Blue Sky.");
  EXPECT_EQ(repair_decoder_case("we are Closing Comma", slot_, terms_, lexicon()), "we are Closing comma");
  EXPECT_NE(log_.text().find("Decoder title case removed from the take"), std::string::npos);
}

TEST_F(DecoderCaseStore, WithoutDataTheCommandWordsStillTrigger) {
  const DatabaseSlot empty = std::make_shared<Connection>();
  EXPECT_EQ(repair_decoder_case("now Insert My Signature, for Blue Sky.", empty, terms_, lexicon()),
            "now Insert My Signature, for Blue Sky.");
  EXPECT_EQ(repair_decoder_case("we booked Blue Sky Comma", empty, terms_, lexicon()), "we booked blue sky comma");
  exec("DROP TABLE expander_snippets");  // a failing read counts as no names
  EXPECT_EQ(repair_decoder_case("Insert My Signature Comma", slot_, terms_, lexicon()), "Insert my signature comma");
}

TEST_F(DecoderCaseStore, TakesWithoutCapitalsAndPlainTakes) {
  EXPECT_EQ(repair_decoder_case("please add a comma", slot_, terms_, lexicon()), "please add a comma");
  EXPECT_EQ(repair_decoder_case("", slot_, terms_, lexicon()), "");
  EXPECT_EQ(repair_decoder_case("Meeting With The Board Today", slot_, terms_, lexicon()),
            "Meeting With The Board Today");
  EXPECT_EQ(repair_decoder_case("Dear All, thanks", slot_, terms_, lexicon()), "Dear all, thanks");
  EXPECT_EQ(log_.text(), "");
  EXPECT_EQ(repair_decoder_case("bad \xC3 Byte Comma", slot_, terms_, lexicon()), "bad \xEF\xBF\xBD byte comma");
}

}  // namespace
}  // namespace ferrowhistle::cleanup

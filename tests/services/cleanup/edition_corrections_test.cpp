/*
 * Checks which alternative spellings count as the user's own and so become trusted pairs. The
 * first test feeds hand-made rows and fake embedded lists to trusted_pairs_of; the second reads
 * rows from a database and compares them with the real embedded dictionary. In both, a preloaded
 * term is recognised by its stable id, and the alternatives already known for that id are taken
 * away.
 */
#include "services/cleanup/edition_corrections.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "dictionary_database.h"
#include "services/dictionary/stable_ids.h"

namespace ferrowhistle::cleanup {
namespace {

using testing::term_row;

// The same id serves as the row's id and as the key in the fake lists below, which is how the two
// are matched.
const std::string kSertraline = dictionary::stable_dictionary_id("sertraline", "healthcare");
const std::string kVoirDire = dictionary::stable_dictionary_id("voir dire", "legal");

TEST(TrustedPairs, OnlyWhatTheUserAddedToPreloadedTerms) {
  std::map<std::string, int> loads;
  // Takes two loaders, one for the current alternatives and one for the retired ones, each called
  // with an edition name.
  EmbeddedAlternatives known(
      [&](std::string_view edition) {
        ++loads["preloaded " + std::string(edition)];
        term_snap::AlternativesById ids;
        // Other editions get an empty list, so nothing is known for "voir dire" and its
        // alternative counts as added by the user.
        if (edition == "healthcare") ids[kSertraline] = {"sertaline", "sertralene"};
        return ids;
      },
      [&](std::string_view edition) {
        ++loads["retired " + std::string(edition)];
        term_snap::AlternativesById ids;
        if (edition == "healthcare") ids[kSertraline] = {"zoloft"};
        return ids;
      });
  // "Sertaline" and "sertralene" are in the current list and "ZOLOFT" is in the retired one,
  // matched without regard to case, so only "sertralin" is left.
  auto sertraline = term_row(kSertraline, "sertraline", {"Sertaline", "ZOLOFT", "sertralin", "sertralene"});
  sertraline.user_modified = true;
  auto voir_dire = term_row(kVoirDire, "voir dire", {"vwah deer"});  // no longer in the embedded dictionary
  voir_dire.user_modified = true;
  const std::vector<database::DictionaryTerm> terms{
      sertraline,
      voir_dire,
      term_row("3f2c0d1e-user", "electrocardiogram", {"ECG", "electro cardiogram"}),
      term_row("learned-Dr Xylander", "Dr Xylander", {"doctor zylander"}),
  };
  // Both sides of a pair are stored in lower case. The rows give 1, 1, 2 and 1 pairs, 5 in all.
  EXPECT_EQ(trusted_pairs_of(terms, known), (text::TextPairSet{
                                                {"sertralin", "sertraline"},
                                                {"vwah deer", "voir dire"},
                                                {"ecg", "electrocardiogram"},
                                                {"electro cardiogram", "electrocardiogram"},
                                                {"doctor zylander", "dr xylander"},
                                            }));
  // A second pass over the same object, so the counts of 1 below also show that the lists are not
  // loaded again.
  EXPECT_EQ(trusted_pairs_of(terms, known).size(), 5U);
  // Each edition is read once, on the first preloaded term of that edition.
  EXPECT_EQ(loads,
            (std::map<std::string, int>{
                {"preloaded healthcare", 1}, {"retired healthcare", 1}, {"preloaded legal", 1}, {"retired legal", 1}}));
}

class EditionCorrections : public testing::DictionaryDatabase {};

// On the embedded healthcare dictionary: of an edited preloaded term only the added alternative
// is trusted; an untouched preloaded term and a term of an inactive set give nothing.
TEST_F(EditionCorrections, FromTheUsersTermsOfActiveSets) {
  exec("INSERT INTO vocab_sets (name, active, created_at) VALUES ('off', 0, 'x'), ('on', 1, 'x')");
  auto sertraline =
      term_row(kSertraline, "sertraline", {"sertaline", "sertralene", "sertreline", "Sertralin"}, "healthcare");
  sertraline.user_modified = true;
  add(sertraline);
  // Left without user_modified, so it must give no pairs.
  add(term_row(dictionary::stable_dictionary_id("fluoxetine", "healthcare"), "fluoxetine",
               {"fluoxetene", "flu oxetine"}, "healthcare"));
  // The id and alternative would be trusted as the user's own; only the inactive set keeps them
  // out.
  auto inactive = term_row("user-off", "kelvanur", {"kel vanor"});
  inactive.vocab_set = "off";
  add(inactive);
  auto active = term_row("user-on", "zentovar", {"zen to var"});
  active.vocab_set = "on";
  add(active);

  // Of the four sertraline spellings only "Sertralin" is new to the embedded dictionary, and it
  // comes out in lower case.
  EXPECT_EQ(build_edition_corrections(slot_, caches_.alternatives),
            (text::TextPairSet{{"sertralin", "sertraline"}, {"zen to var", "zentovar"}}));
  // Without a connection the result is empty, with no fallback to embedded terms.
  EXPECT_TRUE(build_edition_corrections(empty_slot(), caches_.alternatives).empty());
}

}  // namespace
}  // namespace ferrowhistle::cleanup

// The built-in shortcut sets under data/shortcuts: each reads as the seeding command's list, has
// distinct triggers and usable fields, and the healthcare set matches the names the database
// migration gives to stores seeded before spoken names existed.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "services/database/schema.h"
#include "services/expander/placeholders.h"
#include "services/expander/shortcut_fields.h"
#include "services/expander/snippet_inputs.h"
#include "services/expander/spoken_names.h"
#include "services/expander/spoken_shortcuts.h"

namespace ferrowhistle::expander {
namespace {

// Checks the shipped JSON shortcut sets against the code that reads and expands them. Each test
// loads its sets afresh through the batch reader; entries it refuses throw with the set's name,
// and text that is not JSON throws while parsing, so a broken file fails the test instead of
// passing as an empty list. The data is checked first, then healthcare is compared row by row with
// the migration's list. Finally each expansion goes down both the typed and the spoken path, and
// the blanks that come out are counted against the fields that went in.
std::vector<BatchSnippetInput> builtin_set(const std::string& name) {
  std::ifstream file(std::string(FW_SOURCE_DIR) + "/data/shortcuts/" + name + ".json");
  std::stringstream text;
  text << file.rdbuf();
  auto inputs = read_batch_snippet_inputs(nlohmann::json::parse(text.str()));
  if (!inputs) throw std::runtime_error(name + ": " + inputs.error());
  return *inputs;
}

std::vector<std::string> triggers(const std::vector<BatchSnippetInput>& set) {
  std::vector<std::string> out;
  for (const auto& input : set) out.push_back(input.trigger);
  return out;
}

TEST(BuiltinShortcuts, EverySetReadsWithDistinctTriggersAndFields) {
  // File name first, then the category its entries must carry. The two differ for healthcare,
  // whose entries are filed under "medical".
  const std::pair<const char*, const char*> sets[] = {{"general", "general"},
                                                      {"insurance", "insurance"},
                                                      {"legal", "legal"},
                                                      {"healthcare", "medical"},
                                                      {"finance", "finance"}};
  for (const auto& [name, category] : sets) {
    const auto set = builtin_set(name);
    ASSERT_FALSE(set.empty()) << name;
    const auto all = triggers(set);
    // A set drops repeats, so the sizes agree only when no trigger occurs twice.
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size()) << name;
    for (const BatchSnippetInput& input : set) {
      EXPECT_EQ(input.category, category) << input.trigger;
      EXPECT_TRUE(input.case_sensitive) << input.trigger;
      EXPECT_FALSE(input.expansion.empty()) << input.trigger;
      // One slot per field name, so that filling by voice fills each once.
      std::set<std::string> names;
      for (const FieldSpec& spec : field_specs(parse_shortcut_fields(input.expansion))) {
        EXPECT_TRUE(names.insert(spec.name).second) << input.trigger << " repeats {" << spec.name << "}";
      }
      // Ties an opening brace to a parsed field in both directions. An expansion whose only brace
      // is a malformed one such as "{first name}" has a '{' but no field name, and so fails here.
      EXPECT_EQ(input.expansion.find('{') == std::string::npos, names.empty()) << input.trigger;
    }
  }
}

TEST(BuiltinShortcuts, InsuranceCarriesClaimNotesReservationOfRightsAndClosings) {
  const auto insurance = triggers(builtin_set("insurance"));
  // Insurance is checked for presence only, so more triggers may be added to it freely. The
  // general set below is compared whole, so adding, removing or reordering an entry there must be
  // matched in this test.
  for (const char* trigger : {"/claim", "/adj", "/denial", "/datenote", "/fnol", "/contact", "/rs", "/ror", "/close"}) {
    EXPECT_NE(std::find(insurance.begin(), insurance.end(), trigger), insurance.end()) << trigger;
  }
  EXPECT_EQ(triggers(builtin_set("general")), (std::vector<std::string>{"/sig", "/ty", "/fup", "/today", "/now"}));
}

TEST(BuiltinShortcuts, OnlyHealthcareHasSpokenNamesAndTheyMatchTheMigration) {
  for (const char* name : {"general", "insurance", "legal", "finance"}) {
    for (const auto& input : builtin_set(name)) EXPECT_TRUE(input.spoken_name.empty()) << input.trigger;
  }
  const auto healthcare = builtin_set("healthcare");
  const auto migration = database::builtin_spoken_names();
  // Has to stop the test on a mismatch, because the loop below indexes both lists with the same i.
  // The comparison is by position, so the JSON file must also keep the migration's order.
  ASSERT_EQ(healthcare.size(), migration.size());
  std::set<std::string> names;
  for (std::size_t i = 0; i < healthcare.size(); ++i) {
    EXPECT_EQ(healthcare[i].trigger, migration[i].trigger);
    EXPECT_EQ(healthcare[i].expansion, migration[i].expansion) << healthcare[i].trigger;
    EXPECT_EQ(healthcare[i].spoken_name, migration[i].spoken_name);
    // The name in the file must already be in its cleaned form: cleaning it again may not change
    // it, so it carries no leading "insert" and no stray spaces.
    EXPECT_EQ(clean_spoken_name(healthcare[i].spoken_name), healthcare[i].spoken_name);
    // Uniqueness is judged on the normalised form, since names that differ only in case or
    // punctuation sound the same when dictated.
    EXPECT_TRUE(names.insert(normalize_spoken_name(healthcare[i].spoken_name)).second);
  }
}

// A built-in's fields reach the text as blanks the user types over, never as their names in
// braces: typed (the expansion filled as the global expander and a take's typed trigger fill it)
// and spoken under a name with no values said after it.
TEST(BuiltinShortcuts, EveryBuiltInIsInsertedWithBlanksWhereItsFieldsAre) {
  const PlaceholderSources sources{[] { return LocalClockReading{2026, 3, 5, 4, 15, 7}; }, nullptr};
  for (const char* name : {"general", "insurance", "legal", "healthcare", "finance"}) {
    for (const BatchSnippetInput& input : builtin_set(name)) {
      const auto fields = field_specs(parse_shortcut_fields(input.expansion)).size();
      const std::string typed = expand_placeholders(input.expansion, sources);
      // Nothing follows the spoken name, so no field can receive a value and each must come out as
      // a blank.
      const auto spoken_text =
          insert_spoken_shortcuts("insert builtin shortcut", {{"builtin shortcut", input.expansion}}, {}, sources);
      const std::string spoken = fill_shortcut_placeholders(spoken_text.placeholders, spoken_text.text);
      for (const std::string& text : {typed, spoken}) {
        EXPECT_TRUE(field_specs(parse_shortcut_fields(text)).empty()) << input.trigger << ": " << text;
        for (const char* token : {"%date%", "%time%", "%datetime%", "%day%", "%shortdate%"}) {
          EXPECT_EQ(text.find(token), std::string::npos) << input.trigger << " keeps " << token;
        }
        std::size_t blanks = 0;
        // Moves on by the whole blank after each hit, so two neighbouring fields, written as six
        // underscores, count as two blanks and not as four overlapping ones.
        for (auto at = text.find(kFieldBlank); at != std::string::npos;
             at = text.find(kFieldBlank, at + kFieldBlank.size()))
          ++blanks;
        // Equality also means a built-in expansion cannot contain a literal run of three
        // underscores of its own, as that would be counted as an extra blank.
        EXPECT_EQ(blanks, fields) << input.trigger << ": " << text;
      }
    }
  }
}

}  // namespace
}  // namespace ferrowhistle::expander

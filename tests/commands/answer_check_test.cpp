// The check that holds command answers to their declared types: what it lets through and what it
// names, since every command test relies on it to notice a drifted answer.
#include "core/page_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/command_decl.h"

namespace ferrowhistle::commands {
namespace {

constexpr Type kShapePairElements[] = {types::text, types::integer};
constexpr Type kShapePair = types::tuple(kShapePairElements);
constexpr std::string_view kShapeStates[] = {"on", "off"};
constexpr Type kShapeNote = types::nullable(types::json);
// The third value marks a key that may be left out: an entry without "note" fits, one without
// "name" is reported as missing.
constexpr Field kShapeEntryFields[] = {
    {"name", types::text}, {"state", types::one_of(kShapeStates)}, {"note", kShapeNote, true}};
constexpr Type kShapeEntry = types::record("Entry", kShapeEntryFields);
constexpr Type kShapeEntries = types::list_of(kShapeEntry);
constexpr Type kShapeForms[] = {types::text, kShapeEntry};
// The name given here is what a mismatch reports, rather than what each form lacked: 3 gives
// "expected a TextOrEntry, found 3".
constexpr Type kShapeEither = types::any_of("TextOrEntry", kShapeForms);

struct ShapeCase {
  const char* what;
  const Type* type;
  const char* value;
  std::string problem;  // empty: it fits
};

// A problem begins with the path to the value at fault: "answer" for the whole value, [1] for a
// pair's second element, [0].name for a key inside a list's first entry. The value found is
// printed as compact JSON, so ["a", 1, 2] comes back without its spaces.
TEST(AnswerCheckTest, NamesWhereAValueLeavesItsDeclaredShape) {
  const ShapeCase cases[] = {
      {"a pair", &kShapePair, R"(["a", 1])", ""},
      {"a pair too short", &kShapePair, R"(["a"])", R"(answer: expected a list of 2 elements, found ["a"])"},
      {"a pair too long", &kShapePair, R"(["a", 1, 2])", R"(answer: expected a list of 2 elements, found ["a",1,2])"},
      {"a pair's second element", &kShapePair, R"(["a", "b"])", R"([1]: expected a whole number, found "b")"},
      {"a record with free-form JSON", &kShapeEntry, R"({"name": "x", "state": "on", "note": {"any": [1]}})", ""},
      {"an optional key left out", &kShapeEntry, R"({"name": "x", "state": "off"})", ""},
      {"a missing key", &kShapeEntries, R"([{"state": "on"}])", "[0].name: missing"},
      {"an undeclared key", &kShapeEntry, R"({"name": "x", "state": "on", "extra": 1})",
       "answer: undeclared key extra"},
      {"a word not listed", &kShapeEntry, R"({"name": "x", "state": "maybe"})",
       R"(state: expected one of the declared words, found "maybe")"},
      {"either form", &kShapeEither, R"("x")", ""},
      {"neither form", &kShapeEither, "3", "answer: expected a TextOrEntry, found 3"},
  };
  for (const ShapeCase& c : cases) {
    // The whole sentence is compared, so a change in wording fails here too. A malformed value
    // makes parse throw, which fails the test instead of passing as a mismatch.
    EXPECT_EQ(shape_mismatch(*c.type, nlohmann::json::parse(c.value)), c.problem) << c.what;
  }
}

}  // namespace
}  // namespace ferrowhistle::commands

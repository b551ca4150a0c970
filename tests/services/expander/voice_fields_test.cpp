// Filling a shortcut's fields from the words dictated after its spoken name.
#include "services/expander/voice_fields.h"

#include <gtest/gtest.h>

#include "services/expander/field_values.h"

namespace ferrowhistle::expander {
namespace {

using Values = std::vector<std::optional<std::string>>;
// Stands in the expected lists for a field that received no value.
constexpr auto _ = std::nullopt;

// The order of the fields matters: values spoken without a label go to bp, pulse and temp in turn.
constexpr std::string_view kVitals = "BP {bp}, HR {pulse}, T {temp}";

// No values at all differs from a list of empty ones. "the patient is stable" fills nothing and
// consumes nothing, while "end fields and more" consumes the command and leaves all three fields
// blank.
struct Case {
  std::string_view dictated;
  std::string_view expansion;
  std::optional<Values> values;  // nothing: the fields are left to the blank
  std::string_view rest;         // what stays in the transcript after the consumed words
};

TEST(VoiceFields, EveryCaseFillsAndStopsWhereADictatingPersonExpects) {
  // A label may come before or after its value, and labelled values may come in any order. "next
  // field" and "skip" pass over a field, so in "skip 72 98.6" the 72 goes to pulse; "scratch that"
  // replaces the value just given, and "end fields" stops the filling. A line break stops it too,
  // even with a label after it.
  const Case cases[] = {
      {"120 over 80 72 98.6", kVitals, Values{"120/80", "72", "98.6"}, ""},
      {"pulse 72 blood pressure 120 over 80", kVitals, Values{"120/80", "72", _}, ""},
      {"bp 120 over 80 pulse 72", kVitals, Values{"120/80", "72", _}, ""},
      {"120/80 bp 72 pulse", kVitals, Values{"120/80", "72", _}, ""},
      {"next field 72", kVitals, Values{_, "72", _}, ""},
      {"pulse 72 scratch that 76", "HR {pulse}", Values{"76"}, ""},
      {"120 over 80 end fields the patient is stable", kVitals, Values{"120/80", _, _}, " the patient is stable"},
      {"pulse 500", kVitals, std::nullopt, "pulse 500"},
      {"pulse 72 and temp 98", kVitals, Values{_, "72", _}, " and temp 98"},
      {"pulse 72\ntemp 98.6", kVitals, Values{_, "72", _}, "\ntemp 98.6"},
      {"O2 95 percent", "SpO2 {o2}%", Values{"95"}, ""},
      {"MRN 4455 6677", "MRN: {mrn}", Values{"44556677"}, ""},
      {"height 5 feet 10", "Ht {height}", Values{"5 feet 10"}, ""},
      {"pulse 72 bpm", kVitals, std::nullopt, "pulse 72 bpm"},
      {"pulse 72", kVitals, Values{_, "72", _}, ""},
      {"bp 120 over 80 mmhg", kVitals, Values{"120/80 mmhg", _, _}, ""},
      {"temp ninety eight point six", kVitals, std::nullopt, "temp ninety eight point six"},
      {"refills three", "Refills: {refills}", Values{"3"}, ""},
      {"pulse72 temp 98.6", kVitals, Values{_, "72", "98.6"}, ""},
      {"BP:120/80, pulse-72.", kVitals, Values{"120/80", "72", _}, "."},
      {"pulse was 80, then he slept", kVitals, Values{_, "80", _}, ", then he slept"},
      {"120 over 80 comma 72", kVitals, Values{"120/80", "72", _}, ""},
      {"skip 72 98.6", kVitals, Values{_, "72", "98.6"}, ""},
      {"end fields and more", kVitals, Values{_, _, _}, " and more"},
      {"the patient is stable", kVitals, std::nullopt, "the patient is stable"},
      {"medication aspirin, dose 81 mg", "{medication} {dose}", Values{"aspirin", "81 mg"}, ""},
  };
  for (const Case& c : cases) {
    const std::string text(c.dictated);
    const auto fill = fill_shortcut_fields(text, 0, text.size(), field_specs(parse_shortcut_fields(c.expansion)));
    // Must stop the test on a mismatch, since c.values is dereferenced below. Where no fill is
    // expected, the loop moves on and rest is not compared.
    ASSERT_EQ(fill.has_value(), c.values.has_value()) << c.dictated;
    if (!fill) continue;
    EXPECT_EQ(fill->values, *c.values) << c.dictated;
    // consumed_end is an offset into the dictated text, so the remainder keeps its leading space
    // or punctuation.
    EXPECT_EQ(text.substr(fill->consumed_end), c.rest) << c.dictated;
  }
}

TEST(VoiceFields, ValuesNeverRunPastTheLimit) {
  const std::string text = " 120 over 80 insert vitals 72";
  const auto fields = field_specs(parse_shortcut_fields(kVitals));
  // The limit is where the next command starts. Without it the 72 behind "insert vitals" would be
  // open to the first shortcut as its pulse.
  const auto fill = fill_shortcut_fields(text, 0, text.find("insert"), fields);
  ASSERT_TRUE(fill);
  EXPECT_EQ(fill->values, (Values{"120/80", _, _}));
  // The space before "insert" is not consumed, so the next command stays separated from what
  // replaces these words.
  EXPECT_EQ(fill->consumed_end, text.find(" insert"));
  // An empty range or an empty field list gives no fill at all, not a fill without values.
  EXPECT_FALSE(fill_shortcut_fields(text, 5, 5, fields));
  EXPECT_FALSE(fill_shortcut_fields(text, 0, text.size(), {}));
}

TEST(VoiceFields, ValuesAreWrittenTheWayTheTemplateExpects) {
  // "over" and "point" between numbers become "/" and ".", and punctuation at the end is dropped.
  // The field "note" has no known kind, so these rewrites do not depend on the field.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"120 over 80", "120/80"}, {"120, over 80", "120/80"},  {"98 point 6", "98.6"},
      {"95 percent", "95%"},     {"5 feet 10,", "5 feet 10"}, {"Aspirin twice daily;", "Aspirin twice daily"},
  };
  for (const auto& [spoken, written] : cases) EXPECT_EQ(write_field_value(spoken, {"note", ""}), written) << spoken;
  // The template already has "%" after the field, so the value gives up its own; otherwise the
  // text would read "95%%".
  EXPECT_EQ(write_field_value("95%", {"o2", "%"}), "95");
  // Number words become digits only for a numeric field: the same "seventy" stays a word in a
  // note.
  EXPECT_EQ(write_field_value("seventy", {"pulse", ""}), "70");
  EXPECT_EQ(write_field_value("seventy", {"note", ""}), "seventy");
  // An identifier's digits are closed up, because hyphens and spaces there are only pauses in the
  // dictation.
  EXPECT_EQ(write_field_value("12-34 56", {"policy_number", ""}), "123456");
}

}  // namespace
}  // namespace ferrowhistle::expander

// Fill-in fields: splitting an expansion, the field specs, assembling with values, and what the
// program knows about field names and their values.
#include "services/expander/shortcut_fields.h"

#include <gtest/gtest.h>

#include "services/expander/field_knowledge.h"

namespace ferrowhistle::expander {
namespace {

// Covers a shortcut's fill-in fields from the split of the expansion to the check of a value. An
// expansion is parsed into literal and field pieces; the field specs derived from these pair each
// name with the text after it, and assembly joins the pieces again with one optional value per
// field. The later tests need no expansion: they ask what a field's name alone says about its
// kind, the labels it may be spoken under, and which values are plausible for it.
ShortcutPiece literal(std::string text) { return {ShortcutPiece::Kind::Literal, std::move(text)}; }
ShortcutPiece field(std::string name) { return {ShortcutPiece::Kind::Field, std::move(name)}; }

TEST(ShortcutFields, ExpansionsSplitIntoLiteralsAndFields) {
  // Braces that do not form a field are not split off but stay within the surrounding literal, so
  // "{} { bp} {blood pressure} {bp" is one piece. In "{{a}b}" the innermost valid pair wins and
  // the stray braces go to the literals on either side.
  const std::pair<const char*, std::vector<ShortcutPiece>> cases[] = {
      {"Dear {Name},", {literal("Dear "), field("Name"), literal(",")}},
      {"{a}{b}", {field("a"), field("b")}},
      {"no fields", {literal("no fields")}},
      {"", {}},
      {"{{bp}}", {literal("{"), field("bp"), literal("}")}},
      {"{} { bp} {blood pressure} {bp", {literal("{} { bp} {blood pressure} {bp")}},
      {"x{Blood_Pressure2}y}", {literal("x"), field("Blood_Pressure2"), literal("y}")}},
      {"{{a}b}", {literal("{"), field("a"), literal("b}")}},
  };
  for (const auto& [expansion, pieces] : cases) EXPECT_EQ(parse_shortcut_fields(expansion), pieces) << expansion;

  // The second member of a spec is the literal that directly follows the field. It is empty when
  // another field comes next: "{a}{b} end" gives a nothing and b " end".
  EXPECT_EQ(field_specs(parse_shortcut_fields("Dear {Name},")), (std::vector<FieldSpec>{{"Name", ","}}));
  EXPECT_EQ(field_specs(parse_shortcut_fields("{a}{b} end")), (std::vector<FieldSpec>{{"a", ""}, {"b", " end"}}));
}

TEST(ShortcutFields, AssemblyFillsValuesAndLeavesBlanksForTheRest) {
  const PlaceholderSources sources{[] { return LocalClockReading{2026, 3, 5, 4, 15, 7}; }, nullptr};
  const auto temp = parse_shortcut_fields("Temp {temp} F on %date%");
  // A value list shorter than the fields is allowed; fields without a value get the blank.
  EXPECT_EQ(assemble_shortcut(temp, {}, sources), "Temp ___ F on March 5, 2026");
  EXPECT_EQ(assemble_shortcut(temp, {"98.6"}, sources), "Temp 98.6 F on March 5, 2026");
  // Values are inserted as they are. The "%date%" in the template is expanded, the one inside the
  // value is not.
  EXPECT_EQ(assemble_shortcut(temp, {"%date% {x}"}, sources), "Temp %date% {x} F on March 5, 2026");
  const auto pair = parse_shortcut_fields("{a}/{b}");
  // No value and an empty value differ: the first field prints a blank, the second is filled with
  // nothing, hence "___/".
  EXPECT_EQ(assemble_shortcut(pair, {std::nullopt, ""}, sources), "___/");
}

TEST(FieldKnowledge, NamesNormaliseAndFindTheirKinds) {
  EXPECT_EQ(normalize_field_name("Blood_Pressure"), "bloodpressure");
  EXPECT_EQ(field_kinds("O2_Sat"), std::vector{FieldKind::OxygenSaturation});
  EXPECT_EQ(field_kinds("notes"), std::vector<FieldKind>{});
  EXPECT_EQ(field_kinds("severity"), std::vector{FieldKind::Severity});
  EXPECT_EQ(field_kinds("pulse"), std::vector{FieldKind::HeartRate});

  const FieldLabels notes = field_labels("notes");
  // Phrases are lists of words as they may be spoken, glued labels are the same words run
  // together. A name of no known kind has only itself as a label.
  EXPECT_EQ(notes.phrases, (std::vector<std::vector<std::string>>{{"notes"}}));
  EXPECT_EQ(notes.glued, std::vector<std::string>{"notes"});

  const FieldLabels bp = field_labels("Blood_Pressure");
  // The field's own name comes first, followed by the labels of its kind. Both {"bp"} and {"b",
  // "p"} join to "bp", which the glued list holds only once.
  EXPECT_EQ(bp.phrases,
            (std::vector<std::vector<std::string>>{{"blood", "pressure"}, {"bp"}, {"b", "p"}, {"pressure"}}));
  EXPECT_EQ(bp.glued, (std::vector<std::string>{"bloodpressure", "bp", "pressure", "p"}));

  EXPECT_EQ(field_labels("hr").phrases.front(), std::vector<std::string>{"hr"});
  EXPECT_EQ(field_labels("hr").phrases.size(), 6u);  // its own name is also a label of the kind
  EXPECT_EQ(field_kind_labels(FieldKind::Pain), (std::vector<std::string_view>{"pain score", "pain level", "pain"}));
}

TEST(FieldKnowledge, NumericAndIdentifierFields) {
  for (const char* name : {"bp", "Heart_Rate", "t", "SpO2", "age", "refills", "severity"}) {
    EXPECT_TRUE(is_numeric_field(name)) << name;
  }
  for (const char* name : {"name", "mrn", "dose", "claim_number"}) EXPECT_FALSE(is_numeric_field(name)) << name;
  for (const char* name : {"mrn", "MRN", "claim_number", "policyNumber"}) EXPECT_TRUE(is_identifier_field(name));
  // Words such as "number" or "insured" somewhere in a name do not make it an identifier, although
  // "claim_number" is one.
  for (const char* name : {"number_of_claims", "insured_name"}) EXPECT_FALSE(is_identifier_field(name)) << name;
}

TEST(FieldKnowledge, StrictAndLooseValueChecks) {
  struct Case {
    const char* name;
    const char* value;
    bool strict;
    bool loose;
  };
  // Strict asks for a likely value, loose only for a possible one, so no row passes strict and
  // fails loose. "80/120" has the right shape but the smaller number first, so only loose takes
  // it; "12/" has the wrong shape and fails both. Temperature has two strict ranges with a gap: 45
  // and 98.6 pass, 60 is loose only. Pulse and refills refuse decimals, while units and a closing
  // full stop are tolerated.
  const Case cases[] = {
      {"bp", "120/80", true, true},     {"bp", "80/120", false, true},
      {"bp", "120/80mmHg", true, true}, {"bp", "250/150", true, true},
      {"bp", "350/150", false, true},   {"bp", "120", false, true},
      {"bp", "12/", false, false},      {"pulse", "120/80", false, false},
      {"pulse", "72", true, true},      {"pulse", "72.5", false, false},
      {"hr", "310", false, true},       {"temp", "98.6", true, true},
      {"temp", "37", true, true},       {"temp", "60", false, true},
      {"temp", "45", true, true},       {"temp", "98.6.", true, true},
      {"temp", "9.8.6", false, false},  {"spo2", "97%", true, true},
      {"spo2", "40", false, true},      {"rr", "16", true, true},
      {"rr", "100", false, true},       {"weight", "0.5", false, true},
      {"glucose", "110", true, true},   {"bmi", "3", false, false},
      {"age", "131", false, false},     {"pain", "7", true, true},
      {"refills", "3.5", false, false}, {"notes", "anything at all", true, true},
      {"notes", "a/b", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(passes_strict_check(c.name, c.value, false), c.strict) << c.name << " " << c.value;
    EXPECT_EQ(passes_loose_check(c.name, c.value), c.loose) << c.name << " " << c.value;
  }
  // With the last argument true a lone number is enough for a blood pressure, where "120" fails
  // with false above. It must still be in range, so 40 is refused.
  EXPECT_TRUE(passes_strict_check("Blood_Pressure", "120", true));
  EXPECT_FALSE(passes_strict_check("bp", "40", true));
}

}  // namespace
}  // namespace ferrowhistle::expander

/*
 * Fixes the exact JSON text that the record writers produce and the rules by which the readers
 * take such text back. Most writer tests compare whole strings, so member order, spacing and the
 * leaving out of optional members all count, and a change in any of them shows up here. The reader
 * tests run tables of inputs, each of which must give either a value or an error with an exact
 * text. The sample record joins the two halves: one test fixes its text, another reads that text
 * back. No database is opened.
 */
#include "services/database/records_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "services/database/records_read.h"

namespace ferrowhistle::database {
namespace {

// Values picked to exercise the writer: quotes and a newline that need escaping, two-byte UTF-8
// letters, a negative duration, a whole number held as a double, and two tags whose order must
// survive.
TranscriptionRecord sample_record() {
  TranscriptionRecord record;
  record.id = "0b7f4c1e-8a8e-4d8b-9f3e-6c2f1a0d9e11";
  record.text = "Claim \"A-17\"\nnoted, d\xC3\xA9j\xC3\xA0 vu";
  record.source = "dictation";
  record.duration_ms = -1500;
  record.audio_length_secs = 12.0;
  record.created_at = "2024-03-05T07:08:09.120+00:00";
  record.updated_at = "2024-03-05T07:08:09+00:00";
  record.is_favorite = true;
  record.tags = {"home", "auto"};
  record.target_app = "Mail";
  return record;
}

TEST(RecordsJson, TranscriptionRecordGolden) {
  EXPECT_EQ(to_json_text(sample_record()),
            R"({"id":"0b7f4c1e-8a8e-4d8b-9f3e-6c2f1a0d9e11","text":"Claim \"A-17\"\nnoted, )"
            "d\xC3\xA9j\xC3\xA0"
            R"( vu","source":"dictation","duration_ms":-1500,"audio_length_secs":12.0,)"
            R"("created_at":"2024-03-05T07:08:09.120+00:00","updated_at":"2024-03-05T07:08:09+00:00",)"
            R"("is_favorite":true,"tags":["home","auto"],"target_app":"Mail"})");
}

// A whole number keeps a decimal point, 0.1 is written in its short form and 1e16 with an exponent
// and no plus sign. NaN becomes null, since JSON has no number for it.
TEST(RecordsJson, FloatLengthsFollowTheTextForm) {
  const struct {
    double secs;
    const char* text;
  } cases[] = {{12.0, "12.0"}, {0.1, "0.1"}, {1e16, "1e16"}, {std::nan(""), "null"}};
  for (const auto& c : cases) {
    TranscriptionRecord record;
    record.audio_length_secs = c.secs;
    const std::string json = to_json_text(std::vector<TranscriptionRecord>{record});
    // The comma after the number matters: without it "0.1" would also be found in a longer form
    // such as 0.10000000000000001.
    EXPECT_NE(json.find(std::string("\"audio_length_secs\":") + c.text + ","), std::string::npos) << json;
    // The record went in as a vector of one, so the list form is checked here too: brackets
    // directly around the object.
    EXPECT_TRUE(json.starts_with("[{") && json.ends_with("}]")) << json;
  }
}

// One object is written twice with only vocab_set changed between, so the added member at the end
// is due to that field alone. An empty string counts as not set.
TEST(RecordsJson, DictionaryTermWritesVocabSetLastAndOnlyWhenSet) {
  DictionaryTerm term{"insurance-0123456789abcdef",
                      "subrogation",
                      {"sub rogation"},
                      "insurance",
                      true,
                      "general",
                      "2024-01-01T00:00:00+00:00",
                      false,
                      ""};
  EXPECT_EQ(to_json_text(term),
            R"({"id":"insurance-0123456789abcdef","term":"subrogation","alternatives":["sub rogation"],)"
            R"("category":"insurance","use_in_prompt":true,"specialty":"general",)"
            R"("created_at":"2024-01-01T00:00:00+00:00","user_modified":false})");
  term.vocab_set = "Claims";
  EXPECT_TRUE(to_json_text(term).ends_with(R"("user_modified":false,"vocab_set":"Claims"})"));
}

TEST(RecordsJson, SmallRecordsGolden) {
  EXPECT_EQ(to_json_text(ExpanderSnippet{"s1", "/sig", "Kind regards", "general", true, false, "t0", ""}),
            R"({"id":"s1","trigger":"/sig","expansion":"Kind regards","category":"general",)"
            R"("case_sensitive":true,"enabled":false,"created_at":"t0","spoken_name":""})");
  // An absent count is left out while a count of 0 in the next check is written, so "not counted"
  // and "no terms" remain distinct in the text.
  EXPECT_EQ(to_json_text(VocabSet{"Claims", true, std::nullopt}), R"({"name":"Claims","active":true})");
  EXPECT_EQ(to_json_text(VocabSet{"Claims", false, 0}), R"({"name":"Claims","active":false,"term_count":0})");
  EXPECT_EQ(to_json_text(CorrectionCandidate{7, "teh", "the", 3, true, "2024-01-01 10:00:00", "2024-01-02 10:00:00"}),
            R"({"id":7,"original":"teh","corrected":"the","occurrence_count":3,"auto_added":true,)"
            R"("created_at":"2024-01-01 10:00:00","updated_at":"2024-01-02 10:00:00"})");
  EXPECT_EQ(to_json_text(DeletedPreloadedTerm{"legal-00000000000000ff", "legal"}),
            R"({"id":"legal-00000000000000ff","category":"legal"})");
  EXPECT_EQ(to_json_text(SeededShortcut{"Core", "/addr"}), R"({"set_name":"Core","trigger":"/addr"})");
  // The inner braces fill the pack's own fields and the two numbers are its counts. In the JSON
  // they all stand side by side in one object, with no nesting.
  EXPECT_EQ(to_json_text(PackSummary{{"p1", "Team", "insurance", {"A"}, "c", "i"}, 0, 4}),
            R"({"id":"p1","name":"Team","edition":"insurance","sets":["A"],"created_at":"c","imported_at":"i",)"
            R"("term_count":0,"shortcut_count":4})");
}

// Each step is an object whose first member, type, names its kind, followed by the fields of that
// kind. The order of the steps is kept, since a command runs as a sequence.
TEST(RecordsJson, VoiceCommandStepsAreTaggedByType) {
  VoiceCommand command{"v1", "sign off", {TextStep{"Thanks"}, KeyStep{"enter", 2}, WaitStep{250}, ShortcutStep{"/sig"}},
                       true, "t1",       "t2"};
  EXPECT_EQ(to_json_text(command),
            R"({"id":"v1","phrase":"sign off","steps":[{"type":"text","text":"Thanks"},)"
            R"({"type":"key","key":"enter","times":2},{"type":"wait","ms":250},)"
            R"({"type":"shortcut","trigger":"/sig"}],"enabled":true,"created_at":"t1","updated_at":"t2"})");
}

// Four lists are written even when empty. shortcuts_seeded appears once it holds a value, and
// vocab_sets, voice_commands and packs once they have an element.
TEST(RecordsJson, BackupUserDataLeavesOutAbsentAndEmptyOptionalMembers) {
  BackupUserData data;
  EXPECT_EQ(to_json_text(data), R"({"dictionary":[],"dictionary_deleted":[],"shortcuts":[],"learned_corrections":[]})");

  // An engaged optional with an empty list differs from no value: it is written as [], where the
  // check above expects no member at all.
  data.shortcuts_seeded = std::vector<SeededShortcut>{};
  EXPECT_EQ(
      to_json_text(data),
      R"({"dictionary":[],"dictionary_deleted":[],"shortcuts":[],"shortcuts_seeded":[],"learned_corrections":[]})");

  data.vocab_sets = {VocabSet{"A", true, 2}};
  data.voice_commands = {VoiceCommand{"v", "p", {}, false, "c", "u"}};
  // A pack's terms are written as two-element arrays, not objects, and the second text may be
  // empty. Its shortcuts are plain strings.
  data.packs = {BackupPack{{"p", "Pack", "", {"A"}, "c", "i"}, {{"term", "A"}, {"other", ""}}, {"/x"}}};
  EXPECT_EQ(
      to_json_text(data),
      R"({"dictionary":[],"dictionary_deleted":[],"shortcuts":[],"shortcuts_seeded":[],"learned_corrections":[],)"
      R"("vocab_sets":[{"name":"A","active":true,"term_count":2}],)"
      R"("voice_commands":[{"id":"v","phrase":"p","steps":[],"enabled":false,"created_at":"c","updated_at":"u"}],)"
      R"("packs":[{"id":"p","name":"Pack","edition":"","sets":["A"],"created_at":"c","imported_at":"i",)"
      R"("terms":[["term","A"],["other",""]],"shortcuts":["/x"]}]})");
}

TEST(RecordsJson, NewRecordStartsUnchangedAndUntagged) {
  const TranscriptionRecord record = new_transcription_record("id", "text", "file", 10, 2.5);
  // Both fields must come from one clock reading, because two readings could differ. The offset
  // checked next shows that the time is written in UTC.
  EXPECT_EQ(record.updated_at, record.created_at);
  EXPECT_TRUE(record.created_at.ends_with("+00:00")) << record.created_at;
  EXPECT_FALSE(record.is_favorite);
  EXPECT_TRUE(record.tags.empty());
  EXPECT_EQ(record.target_app, "");
}

// Checks the reader against the writer, so the escapes, the negative duration and the order of the
// tags must all survive the way out and back.
TEST(RecordsRead, TranscriptionRecordRoundTrips) {
  const TranscriptionRecord record = sample_record();
  auto read = parse_transcription_record(to_json_text(record));
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(*read, record);
}

TEST(RecordsRead, TranscriptionRecordRules) {
  // The members that stay the same, without the surrounding braces, so that each case can add,
  // omit or repeat the others. target_app is not among them, and the cases that read show it may
  // be missing.
  const std::string head = R"("id":"i","text":"t","source":"s","created_at":"c","updated_at":"u","is_favorite":false)";
  const struct {
    std::string json;
    // A repeated known member is an error, but an unknown one is skipped, even twice. The number 1
    // is accepted for the floating-point length, while the string "1" is refused.
    std::string error;  // empty: reads
  } cases[] = {
      {"{" + head + R"(,"duration_ms":5,"audio_length_secs":1,"tags":[]})", ""},
      {"{" + head + R"(,"duration_ms":-9223372036854775808,"audio_length_secs":0.5,"tags":["a"],"extra":{"x":1}})", ""},
      {"{" + head + R"(,"duration_ms":5,"audio_length_secs":1})", "missing field `tags`"},
      {"{" + head + R"(,"audio_length_secs":1,"tags":[]})", "missing field `duration_ms`"},
      {"{" + head + R"(,"duration_ms":5,"audio_length_secs":1,"tags":[],"id":"again"})", "duplicate field `id`"},
      {"{" + head + R"(,"duration_ms":5,"audio_length_secs":1,"tags":[],"extra":1,"extra":2})", ""},
      {"{" + head + R"(,"duration_ms":5,"audio_length_secs":"1","tags":[]})",
       "invalid type: string \"1\", expected f64"},
      {"{" + head + R"(,"duration_ms":"5","audio_length_secs":1,"tags":[]})",
       "invalid type: string \"5\", expected i64"},
      {"{" + head + R"(,"duration_ms":5,"audio_length_secs":1,"tags":[1]})",
       "invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) {
    auto read = parse_transcription_record(c.json);
    if (c.error.empty()) {
      // The streamed operands are evaluated only when the check fails, so error() is not called on
      // a result that holds a record.
      EXPECT_TRUE(read.has_value()) << c.json << ": " << read.error();
    } else {
      ASSERT_FALSE(read.has_value()) << c.json;
      EXPECT_EQ(read.error(), c.error) << c.json;
    }
  }
  auto without_app = parse_transcription_record("{" + head + R"(,"duration_ms":5,"audio_length_secs":1,"tags":[]})");
  ASSERT_TRUE(without_app.has_value());
  EXPECT_EQ(without_app->target_app, "");
  EXPECT_EQ(without_app->audio_length_secs, 1.0);
}

// Numbers a record cannot hold are read as values the stored check refuses, so that the refusal
// is a sentence that names the field instead of the reader's text; null is what a page sends for
// NaN and the infinities.
TEST(RecordsRead, NumbersOutOfReachAreLeftToTheCheckToRefuse) {
  const std::string head = R"("id":"i","text":"t","source":"s","created_at":"c","updated_at":"u","is_favorite":false)";
  const struct {
    // Kept as text and pasted into the JSON unchanged, because forms such as 1e400 or
    // 9223372036854775808 do not fit the C++ types they are read into.
    const char* duration;
    const char* audio;
    // The lowest int64 stands for a duration that cannot be held: 9223372036854775808 is one above
    // the highest value, and 1.5 has a fraction. 5.0 has none and reads as 5. The lowest value
    // written out literally reads as itself, so it cannot be told from the marker.
    std::int64_t duration_ms;
    double audio_length_secs;  // NaN: read as not a number
  } cases[] = {
      {"null", "1", std::numeric_limits<std::int64_t>::min(), 1.0},
      {"9223372036854775808", "1", std::numeric_limits<std::int64_t>::min(), 1.0},
      {"1e300", "1", std::numeric_limits<std::int64_t>::min(), 1.0},
      {"1.5", "1", std::numeric_limits<std::int64_t>::min(), 1.0},
      {"5.0", "1", 5, 1.0},
      {"-9223372036854775808", "1", std::numeric_limits<std::int64_t>::min(), 1.0},
      {"5", "null", 5, std::numeric_limits<double>::quiet_NaN()},
      {"5", "1e400", 5, std::numeric_limits<double>::infinity()},
  };
  for (const auto& c : cases) {
    const std::string json =
        "{" + head + R"(,"duration_ms":)" + c.duration + R"(,"audio_length_secs":)" + c.audio + R"(,"tags":[]})";
    auto read = parse_transcription_record(json);
    ASSERT_TRUE(read.has_value()) << json << ": " << read.error();
    EXPECT_EQ(read->duration_ms, c.duration_ms) << json;
    // NaN is unequal to everything, itself included, so an equality check could never pass for
    // this case.
    if (std::isnan(c.audio_length_secs)) {
      EXPECT_TRUE(std::isnan(read->audio_length_secs)) << json;
    } else {
      EXPECT_EQ(read->audio_length_secs, c.audio_length_secs) << json;
    }
  }
}

// The type is matched with its case, so "Text" is unknown, and an extra member such as note is
// ignored. times may reach 4294967295, the highest 32-bit value, and is refused one above it; ms
// may be 0 but neither negative nor fractional.
TEST(RecordsRead, VoiceCommandStepRules) {
  const struct {
    const char* json;
    // Without a value the case must fail, and only then is the error text compared.
    std::optional<VoiceCommandStep> step;
    const char* error;
  } cases[] = {
      {R"({"type":"text","text":"hi","note":1})", TextStep{"hi"}, ""},
      {R"({"type":"key","key":"tab"})", KeyStep{"tab", 1}, ""},
      {R"({"type":"key","key":"tab","times":4294967295})", KeyStep{"tab", 4294967295u}, ""},
      {R"({"type":"wait","ms":0})", WaitStep{0}, ""},
      {R"({"type":"shortcut","trigger":"/sig"})", ShortcutStep{"/sig"}, ""},
      {R"({"text":"hi"})", std::nullopt, "missing field `type`"},
      {R"({"type":"Text","text":"hi"})", std::nullopt,
       "unknown variant `Text`, expected one of `text`, `key`, `wait`, `shortcut`"},
      {R"({"type":"key"})", std::nullopt, "missing field `key`"},
      {R"({"type":"key","key":"a","times":4294967296})", std::nullopt,
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"type":"wait","ms":-1})", std::nullopt, "invalid value: integer `-1`, expected u64"},
      {R"({"type":"wait","ms":1.5})", std::nullopt, "invalid type: floating point `1.5`, expected u64"},
      {R"({"type":"text","text":"a","text":"b"})", std::nullopt, "duplicate field `text`"},
      {R"({"type":"text","type":"text","text":"a"})", std::nullopt, "duplicate field `type`"},
      {R"("text")", std::nullopt, "invalid type: string \"text\", expected internally tagged enum VoiceCommandStep"},
  };
  for (const auto& c : cases) {
    // The parser takes a list, so the single step is wrapped in brackets and front() is the step
    // under test.
    auto steps = parse_voice_command_steps(std::string("[") + c.json + "]");
    if (c.step) {
      ASSERT_TRUE(steps.has_value()) << c.json << ": " << steps.error();
      ASSERT_EQ(steps->size(), 1u);
      EXPECT_EQ(steps->front(), *c.step) << c.json;
    } else {
      ASSERT_FALSE(steps.has_value()) << c.json;
      EXPECT_EQ(steps.error(), c.error) << c.json;
    }
  }
  EXPECT_FALSE(parse_voice_command_steps(R"([{"type":"text","text":"ok"},{"type":"wait"}])").has_value())
      << "one bad step fails the whole list";
  // A single step outside a list is refused and not taken as a list of one.
  EXPECT_FALSE(parse_voice_command_steps(R"({"type":"text","text":"ok"})").has_value());
}

}  // namespace
}  // namespace ferrowhistle::database

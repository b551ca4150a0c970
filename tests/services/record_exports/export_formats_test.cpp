// The export files the core writes are the bytes the pages wrote before: the Library's five
// formats and the audit log's two, over records chosen to reach every rule (escapes, white space,
// rounding, times across daylight saving, imported files, times that are not times). The expected
// files were written by the pages' own exporters (see tests/fixtures/library_export/README.md).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>

#include "services/database/records_read.h"
#include "services/record_exports/audit_formats.h"
#include "services/record_exports/library_formats.h"
#include "services/record_exports/page_text.h"

namespace ferrowhistle::record_exports {
namespace {

// Ends with a slash because fixture() joins file names straight onto it. FW_SOURCE_DIR is a macro
// the build has to define as a string literal.
const std::string kFixtures = std::string(FW_SOURCE_DIR) + "/tests/fixtures/library_export/";

// Opened as binary so that line endings arrive untouched, since the tests compare whole files byte
// for byte. A file that cannot be opened reads as empty text: JSON parsing then throws, and a
// comparison with non-empty output fails.
std::string fixture(const std::string& name) {
  std::ifstream file(kFixtures + name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

nlohmann::json fixture_json(const std::string& name) { return nlohmann::json::parse(fixture(name)); }

// Throws with the reader's own message, so a pattern that is refused fails the test with its
// reason and the empty result is never dereferenced.
DatePattern en_us_dates() {
  auto pattern = read_date_pattern(fixture_json("date_pattern_en_us.json"));
  if (!pattern) throw std::runtime_error(pattern.error());
  return *pattern;
}

// The zone the expected files were written in, with its daylight saving.
class NewYorkTime : public ::testing::Test {
 protected:
  // The old value is copied into a string before setenv, because the pointer getenv returns may
  // not outlive the change. The rule is spelled out in full, so no installed zone data is needed:
  // five hours behind UTC, four from the second Sunday of March to the first Sunday of November.
  // tzset makes the C library take up the new value.
  void SetUp() override {
    if (const char* before = std::getenv("TZ")) zone_ = before;
    ::setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    ::tzset();
  }
  // The environment belongs to the whole process, so a zone left behind would reach tests that run
  // later. A variable that was not set is removed, since an empty TZ is not the same as none.
  void TearDown() override {
    if (zone_) {
      ::setenv("TZ", zone_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Stays empty when TZ was not set before the test, which is how TearDown chooses between
  // restoring and removing it.
  std::optional<std::string> zone_;
};

// Keeps the order of records.json, on which the expected files depend: the subtitle formats put
// each record after the one before it on a single timeline. A record that cannot be read throws,
// so it cannot go missing unnoticed.
std::vector<database::TranscriptionRecord> fixture_records() {
  std::vector<database::TranscriptionRecord> records;
  for (const auto& value : fixture_json("records.json")) {
    auto record = database::read_transcription_record(value);
    if (!record) throw std::runtime_error(record.error());
    records.push_back(std::move(*record));
  }
  return records;
}

// Puts a file together in the order the writer needs: opening, each record, closing. Every call
// makes its own writer, because cue numbers and the subtitle timeline carry on from record to
// record and must start afresh for each file.
std::string written(LibraryFormat format, const std::vector<database::TranscriptionRecord>& records,
                    const DatePattern& dates, const std::string& exported_at = "EXPORTED") {
  LibraryFileWriter writer(format, dates, exported_at);
  std::string out = writer.opening();
  for (const auto& record : records) out += writer.record(record);
  return out + writer.closing();
}

TEST_F(NewYorkTime, LibraryFilesAreTheBytesThePagesWrote) {
  const auto records = fixture_records();
  const DatePattern dates = en_us_dates();
  const std::pair<LibraryFormat, const char*> formats[] = {
      {LibraryFormat::Text, "txt"},   {LibraryFormat::Markdown, "md"}, {LibraryFormat::Json, "json"},
      {LibraryFormat::SubRip, "srt"}, {LibraryFormat::WebVtt, "vtt"},
  };
  for (const auto& [format, extension] : formats) {
    // The export time goes in as finished text, so the result does not depend on when the test
    // runs.
    EXPECT_EQ(written(format, records, dates, "1/1/2025, 10:04:05 PM"),
              fixture(std::string("library_export.") + extension))
        << extension;
    EXPECT_EQ(library_format(extension), format);
  }
  // No records: what the pages wrote for an empty list.
  EXPECT_EQ(written(LibraryFormat::Json, {}, dates), "[]");
  // The header is there even without cues, while SubRip has no header and gives an empty file.
  EXPECT_EQ(written(LibraryFormat::WebVtt, {}, dates), "WEBVTT\n");
  EXPECT_EQ(written(LibraryFormat::SubRip, {}, dates), "");
  // An unknown extension gives no format at all, not a default one. Letter case does not matter,
  // as the mixed spelling on the next line shows.
  EXPECT_EQ(library_format("PDF"), std::nullopt);
  EXPECT_EQ(library_format("SrT"), LibraryFormat::SubRip);
}

TEST_F(NewYorkTime, AuditFilesAreTheBytesThePagesWrote) {
  const auto input = fixture_json("audit_input.json");
  std::vector<audit::AuditLogEntry> entries;
  for (const auto& value : input["entries"]) {
    audit::AuditLogEntry entry;
    entry.id = value["id"];
    entry.event_type = value["event_type"];
    entry.engine = value["engine"];
    entry.edition = value["edition"];
    entry.audio_source = value["audio_source"];
    // A null has to stay an empty optional: get<double>() would throw on it, and writing 0 would
    // turn "not measured" into a measurement. The word count follows the same rule.
    if (!value["audio_duration_secs"].is_null()) entry.audio_duration_secs = value["audio_duration_secs"].get<double>();
    if (!value["word_count"].is_null()) entry.word_count = value["word_count"].get<std::int64_t>();
    entry.model_path = value["model_path"];
    entry.network_status = value["network_status"];
    entry.app_version = value["app_version"];
    entry.os_version = value["os_version"];
    entry.checksum = value["checksum"];
    entry.created_at = value["created_at"];
    entries.push_back(std::move(entry));
  }
  const auto& s = input["summary"];
  // Filled by position, so these values must stay in the order in which AuditStats declares its
  // members.
  const audit::AuditStats summary{s["total_events"], s["total_transcriptions"], s["total_audio_seconds"],
                                  s["total_words"],  s["first_event"],          s["last_event"],
                                  s["chain_valid"]};
  for (const auto& [format, name] :
       {std::pair{AuditFormat::Csv, "audit_export.csv"}, std::pair{AuditFormat::Json, "audit_export.json"}}) {
    // A new writer for each format, given the same entries and summary, so the two files differ in
    // format alone.
    AuditFileWriter writer(format, input["generated_at"], summary);
    std::string out = writer.opening();
    for (const auto& entry : entries) out += writer.entry(entry);
    EXPECT_EQ(out + writer.closing(), fixture(name)) << name;
  }
  // Without a summary the key is still written, as null, and a log without entries closes its
  // array on the same line. The file ends at the brace, with no line break after it.
  AuditFileWriter empty(AuditFormat::Json, "T", std::nullopt);
  EXPECT_EQ(
      empty.opening() + empty.closing(),
      "{\n  \"report_type\": \"Ferrowhistle Privacy Audit Log\",\n  \"generated_at\": \"T\",\n  \"summary\": null,\n"
      "  \"entries\": []\n}");
  // Takes milliseconds since 1970 and answers in UTC, even though the fixture has set New York
  // time: local time here would read 22:04 on the day before.
  EXPECT_EQ(page_iso_time(1'735'787'045'678), "2025-01-02T03:04:05.678Z");
}

// Cues of about ten seconds of speech: a record's words over its audio length, or over its words
// at 2.5 a second, the records one after another on one timeline.
TEST(SubtitleCues, FollowTheWordsAndTheTimeline) {
  // Only the text and the audio length matter to the cues. The creation time is deliberately no
  // real time, and the expected subtitles hold no date.
  const auto record = [](std::string text, double secs) {
    database::TranscriptionRecord r;
    r.text = std::move(text);
    r.audio_length_secs = secs;
    r.created_at = "x";
    return r;
  };
  // Gives "w0 w1 w2" and so on, so words(50) is a prefix of words(60). Cutting that prefix and one
  // blank from the longer text leaves w50 to w59, the second cue expected below.
  const auto words = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? " w" : "w") + std::to_string(i);
    return text;
  };
  // The 60 words over 12 s run at 5 a second, so ten seconds hold 50 words and the last 10 take 2
  // s. Two words over 100 s would give 0.2 words per cue; that is raised to one, and each word
  // then lasts 50 s. Without a usable length, 5 words at 2.5 a second last 2 s.
  const struct {
    const char* name;
    std::vector<database::TranscriptionRecord> records;
    std::string vtt;
  } cases[] = {
      {"25 words in 10 s give one cue",
       {record(words(25), 10)},
       "WEBVTT\n\n00:00:00.000 --> 00:00:10.000\n" + words(25) + "\n"},
      {"60 words in 12 s give cues of 50 and 10",
       {record(words(60), 12)},
       "WEBVTT\n\n00:00:00.000 --> 00:00:10.000\n" + words(50) + "\n\n00:00:10.000 --> 00:00:12.000\n" +
           words(60).substr(words(50).size() + 1) + "\n"},
      {"5 words without audio last 2 s",
       {record(words(5), 0)},
       "WEBVTT\n\n00:00:00.000 --> 00:00:02.000\n" + words(5) + "\n"},
      {"a record without words takes no time",
       {record("one two", 4), record(" \u3000 ", 9), record("three", 1)},
       "WEBVTT\n\n00:00:00.000 --> 00:00:04.000\none two\n\n00:00:04.000 --> 00:00:05.000\nthree\n"},
      {"a slow record gets a word per cue at least",
       {record("a b", 100)},
       "WEBVTT\n\n00:00:00.000 --> 00:00:50.000\na\n\n00:00:50.000 --> 00:01:40.000\nb\n"},
      {"hours take as many digits as they need",
       {record("long", 360'000)},
       "WEBVTT\n\n00:00:00.000 --> 100:00:00.000\nlong\n"},
      {"an audio length that is not a number counts the words",
       {record("a b c d e", std::numeric_limits<double>::infinity())},
       "WEBVTT\n\n00:00:00.000 --> 00:00:02.000\na b c d e\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(written(LibraryFormat::WebVtt, c.records, {}), c.vtt) << c.name;
  // Cues are numbered from 1 across records, and milliseconds follow a comma where WebVTT has a
  // point. The second record starts at 2 s, where the first ended, and its 1.5 s take it to 3.5 s.
  EXPECT_EQ(written(LibraryFormat::SubRip, {record("hello there", 2), record("again", 1.5)}, {}),
            "1\n00:00:00,000 --> 00:00:02,000\nhello there\n\n2\n00:00:02,000 --> 00:00:03,500\nagain\n");
}

TEST(PageText, NumbersRoundingAndWhiteSpaceAsThePagesHaveThem) {
  // The forms JavaScript gives numbers: the shortest digits that read back as the same double,
  // with an exponent from 1e21 upwards and below 0.000001. Negative zero loses its sign.
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it is already ...992 before it is
  // written.
  const std::pair<double, const char*> numbers[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {3.0, "3"},
      {12.5, "12.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {1.5e-7, "1.5e-7"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {-2.5, "-2.5"},
      {123456789.0, "123456789"},
      {9007199254740993.0, "9007199254740992"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const auto& [value, text] : numbers) EXPECT_EQ(page_number(value), text) << value;

  // Rounding goes by the exact value of the double. 0.125 is a true half and goes up, while 1.005
  // and 9.995 are stored slightly below the half and go down. A negative value keeps its sign even
  // when its digits are all zero, and 1e21 falls back to the exponent form.
  const std::tuple<double, int, const char*> fixed[] = {
      {0.125, 2, "0.13"},   {12.345, 2, "12.35"}, {1.005, 2, "1.00"}, {9.995, 2, "9.99"}, {99.999, 2, "100.00"},
      {-0.001, 2, "-0.00"}, {2.5, 0, "3"},        {3.456, 2, "3.46"}, {1e21, 2, "1e+21"},
  };
  for (const auto& [value, digits, text] : fixed) EXPECT_EQ(page_fixed(value, digits), text) << value;

  // Halves go towards positive infinity, so -2.5 gives -2. The first value guards against adding
  // 0.5 and taking the floor: that sum rounds to 1.0 in a double and would give 1.
  for (const auto& [value, rounded] : {std::pair{0.49999999999999994, 0.0}, std::pair{2.5, 3.0}, std::pair{-2.5, -2.0},
                                       std::pair{1234.4999, 1234.0}}) {
    EXPECT_EQ(page_round(value), rounded) << value;
  }
  // \\s of the pages: ASCII blanks, the no-break and ideographic spaces, line and paragraph
  // separators, the byte order mark; not the zero-width space or U+180E.
  const std::string text = "a\u00a0b\u3000c\u2028d\ufeffe\u200bf\u180eg\u2003h\th";
  // Six separators make seven words. The fifth keeps its zero-width space and U+180E inside,
  // because neither of them splits.
  const auto words = page_words(text);
  EXPECT_EQ(words.size(), 7u);
  EXPECT_EQ(words[4], "e\u200bf\u180eg");
  std::string quoted;
  append_page_json_string(quoted, "q\"b\\\b\f\n\r\t\x01\x1f\x7f\u2028é");
  EXPECT_EQ(quoted, "\"q\\\"b\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\u2028é\"");
}

// The page's way of writing dates, from other locales than the fixture's.
TEST_F(NewYorkTime, DatesFollowThePatternThePageSends) {
  const auto pattern = [](const char* json) {
    auto read = read_date_pattern(nlohmann::json::parse(json));
    if (!read) throw std::runtime_error(read.error());
    return *read;
  };
  // German: day.month.year, 24 hours; hour 0 written as 0.
  const DatePattern german = pattern(
      R"({"parts":[{"field":"day","width":1},{"literal":"."},{"field":"month","width":1},{"literal":"."},)"
      R"({"field":"year"},{"literal":", "},{"field":"hour","width":2},{"literal":":"},{"field":"minute","width":2},)"
      R"({"literal":":"},{"field":"second","width":2}],"hourCycle":"h23","dayPeriods":["",""],"digits":null})");
  // 05:04 UTC is 00:04 in New York, still five hours behind, because the clocks change at 02:00
  // that same morning. Width 1 leaves the month as 3, while width 2 pads the hour to 00.
  EXPECT_EQ(local_date_text(german, "2024-03-10T05:04:03+00:00"), "10.3.2024, 00:04:03");
  // Arabic digits, a two-digit year, hour 12 in h11 written 0, the evening's own word.
  const DatePattern arabic = pattern(
      R"({"parts":[{"field":"year","width":2},{"literal":"/"},{"field":"hour","width":1},{"literal":" "},{"field":"dayPeriod"}],)"
      R"("hourCycle":"h11","dayPeriods":["ص","م"],"digits":["٠","١","٢","٣","٤","٥","٦","٧","٨","٩"]})");
  // 16:00 UTC is noon in summer time, four hours behind. The h11 cycle writes noon as 0, the
  // second day period marks the afternoon, and 2031 is cut to its last two digits before the
  // digits are replaced.
  EXPECT_EQ(local_date_text(arabic, "2031-06-01T16:00:00+00:00"), "٣١/٠ م");
  // What the pages could not read as a time stays as it was stored.
  for (const char* stored : {"not a time", "2024-02-29 13:05:00", "2016-12-31T23:59:60Z", ""}) {
    // Among these are a blank in place of the T with no offset, and a leap second. Each must come
    // back unchanged, not as an error or an empty text.
    EXPECT_EQ(local_date_text(german, stored), stored);
  }
  // Tries an empty list of parts, an unknown field, a width of 3, an unknown hour cycle, a digit
  // list that is not ten long, and an array where the object should be.
  for (const char* refused :
       {R"({"parts":[]})", R"({"parts":[{"field":"era"}]})", R"({"parts":[{"field":"day","width":3}]})",
        R"({"parts":[{"literal":"/"}],"hourCycle":"h10"})", R"({"parts":[{"literal":"/"}],"digits":["0"]})", "[]"}) {
    EXPECT_FALSE(read_date_pattern(nlohmann::json::parse(refused)).has_value()) << refused;
  }
}

}  // namespace
}  // namespace ferrowhistle::record_exports

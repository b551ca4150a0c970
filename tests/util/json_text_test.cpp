/*
 * Pins the exact text written for JSON numbers, strings and whole values, what parsing reports
 * about repeated member names, and how times are written. The tests compare complete strings, so a
 * change of layout fails here even if it is still valid JSON for the same value. Finite numbers
 * are also read back from their text.
 */
#include "util/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "util/time_text.h"

namespace ferrowhistle {
namespace {

using nlohmann::ordered_json;

TEST(JsonTextFloat, ShortestRoundTripInTheProgramsLayout) {
  // Plain digits reach up to 1e15 and down to 1e-5 in this table, while 1e16 and 1e-6 take an
  // exponent. Whole numbers in plain digits keep ".0"; "1e16" goes without it.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {12.0, "12.0"},
      {0.1, "0.1"},
      {3.0, "3.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.5, "-2.5"},
      {123.456, "123.456"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1.5e-7, "1.5e-7"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {0.000123, "0.000123"},
      {1.0 / 3.0, "0.3333333333333333"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_text::format_float(c.value), c.text) << c.text;
    // NaN and the infinities become null, which has no number to read back. As -0.0 equals 0.0,
    // only the text comparison above notices a lost minus sign.
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::strtod(c.text, nullptr), c.value) << c.text << " must read back to the same value";
    }
  }
}

TEST(JsonTextString, EscapesOnlyWhatJsonRequires) {
  const struct {
    std::string text;
    const char* json;
  } cases[] = {
      {"line\nbreak \"quoted\"", R"("line\nbreak \"quoted\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\x99", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\x99\""},
      {"slash / and del \x7f", "\"slash / and del \x7f\""},
      {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_text::dump(ordered_json(c.text)), c.json);
  }
}

TEST(JsonTextDump, CompactWithMembersInInsertionOrder) {
  ordered_json value = ordered_json::object();
  value["z"] = 1;
  // The second number is the largest unsigned 64-bit value, which neither a signed integer nor a
  // double can hold exactly.
  value["a"] = ordered_json::array({-7, 18446744073709551615ULL, true, nullptr, 2.0});
  value["m"] = ordered_json::object();
  value["e"] = ordered_json::array();
  EXPECT_EQ(json_text::dump(value), R"({"z":1,"a":[-7,18446744073709551615,true,null,2.0],"m":{},"e":[]})");
}

TEST(JsonTextParse, ReportsRepeatedMemberNamesByPointer) {
  // Names are counted within one object, so the "x" of the first list entry does not clash with
  // the second's. Places are JSON Pointers: "" is the root, and a slash inside a name is written
  // "~1", which makes "k/1" into "k~11".
  auto document =
      json_text::parse_document(R"({"a":1,"a":2,"list":[{"x":1},{"x":1,"y":2,"x":3}],"o":{"k/1":{"b":0,"b":1}}})");
  ASSERT_TRUE(document.has_value()) << document.error();
  EXPECT_EQ(document->duplicates_at(""), std::vector<std::string>{"a"});
  EXPECT_TRUE(document->duplicates_at("/list/0").empty());
  EXPECT_EQ(document->duplicates_at("/list/1"), std::vector<std::string>{"x"});
  EXPECT_EQ(document->duplicates_at("/o/k~11"), std::vector<std::string>{"b"});

  EXPECT_FALSE(json_text::parse_document("[1] x").has_value());
  EXPECT_FALSE(json_text::parse_document("").has_value());
  EXPECT_TRUE(json_text::parse_document(" [1] \n").has_value());
}

TEST(TimeText, Rfc3339WithTheFewestFractionDigitsAndANumericOffset) {
  using namespace std::chrono;
  const auto base = sys_days{year{2024} / March / 5} + hours{7} + minutes{8} + seconds{9};
  EXPECT_EQ(time_text::rfc3339_utc(base), "2024-03-05T07:08:09+00:00");
  // Fraction digits come in groups of three: 123400 microseconds end in .123400, not .1234, and 5
  // nanoseconds need all nine.
  EXPECT_EQ(time_text::rfc3339_utc(base + milliseconds{120}), "2024-03-05T07:08:09.120+00:00");
  EXPECT_EQ(time_text::rfc3339_utc(base + microseconds{123400}), "2024-03-05T07:08:09.123400+00:00");
  EXPECT_EQ(time_text::rfc3339_utc(base + nanoseconds{5}), "2024-03-05T07:08:09.000000005+00:00");
  // One millisecond before the epoch the count is negative, yet the fraction must still run
  // forward from the second below: 59.999.
  EXPECT_EQ(time_text::rfc3339_utc(sys_days{year{1969} / December / 31} + nanoseconds{999'000'000} + hours{23} +
                                   minutes{59} + seconds{59}),
            "1969-12-31T23:59:59.999+00:00");
  const std::string now = time_text::now_rfc3339_utc();
  EXPECT_TRUE(now.ends_with("+00:00")) << now;
  EXPECT_EQ(now[10], 'T');
}

}  // namespace
}  // namespace ferrowhistle

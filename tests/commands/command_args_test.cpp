// Whole-number arguments: only a JSON integer the target type can hold is read; anything else is refused
// with the invalid-arguments text instead of being truncated, read as 1 or wrapped.
#include "commands/command_args.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace ferrowhistle::commands {
namespace {

// Checks call arguments in two stages, comparing refusals by their exact text. The typed suite
// runs once for each of eight integer types: it builds values at and just beyond the type's
// limits, wraps each under one key in a payload, and reads it through the required and optional
// getters. The plain test works a stage earlier, on raw call text before any argument has a type.
// The stages depend on each other, because the typed getters can only refuse a float if the text
// reader has kept it as one.
template <class T>
class IntegerArgumentTest : public ::testing::Test {
 protected:
  // One step past each limit of the type, as the page would send it.
  static std::string below_lowest() {
    if constexpr (std::numeric_limits<T>::min() == 0) {
      return "-1";
    } else if constexpr (sizeof(T) == 8) {
      // One below the 64-bit minimum fits no 64-bit integer, so it has to be spelled out. Narrower
      // types are computed in 64 bits instead: int8 gives -128 - 1 = -129.
      return "-9223372036854775809";
    } else {
      return std::to_string(std::int64_t{std::numeric_limits<T>::min()} - 1);
    }
  }
  static std::string above_highest() {
    if constexpr (sizeof(T) == 8 && std::numeric_limits<T>::is_signed) {
      return "9223372036854775808";
    } else if constexpr (sizeof(T) == 8) {
      return "18446744073709551616";
    } else {
      // Widening before the addition avoids a wrap: for uint32, 4294967295 + 1 becomes 4294967296,
      // not 0.
      return std::to_string(std::uint64_t{std::numeric_limits<T>::max()} + 1);
    }
  }
};

using IntegerKinds = ::testing::Types<std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                                      std::uint32_t, std::int64_t, std::uint64_t>;
// Each kind shows by its name (int8, uint64, ...) in listings and failures, not by its place.
struct IntegerKindName {
  template <class T>
  static std::string GetName(int) {
    return (std::numeric_limits<T>::is_signed ? "int" : "uint") + std::to_string(8 * sizeof(T));
  }
};
TYPED_TEST_SUITE(IntegerArgumentTest, IntegerKinds, IntegerKindName);

TYPED_TEST(IntegerArgumentTest, ReadsOnlyIntegersTheTypeCanHold) {
  using T = TypeParam;
  // std::to_string promotes the 8-bit types to int, so int8 gives the digits "-128" and not a
  // character.
  const std::string lowest = std::to_string(std::numeric_limits<T>::min());
  const std::string highest = std::to_string(std::numeric_limits<T>::max());
  // Past 64 bits the JSON reader already holds a float.
  const auto outside = [&](const std::string& json) {
    const auto number = nlohmann::json::parse(json);
    // Which message applies depends on the value as well as the type. 9223372036854775808, one
    // past int64, still parses as an unsigned integer and gets the range text;
    // 18446744073709551616, one past uint64, parses as a float and gets the type text.
    if (number.is_number_float()) return "type must be integer, but is number " + number.dump();
    return "number " + json + " is outside the range " + lowest + " to " + highest;
  };
  const struct {
    std::string json;
    std::string error;  // empty: read back as the same number
  } cases[] = {
      {"0", ""},
      {"7", ""},
      {"-0", ""},
      {lowest, ""},
      {highest, ""},
      {this->below_lowest(), outside(this->below_lowest())},
      {this->above_highest(), outside(this->above_highest())},
      {"1.5", "type must be integer, but is number 1.5"},
      {"1.0", "type must be integer, but is number 1.0"},
      {"1e20", "type must be integer, but is number 1e+20"},
      {"true", "type must be integer, but is boolean"},
      {"false", "type must be integer, but is boolean"},
      {"\"7\"", "type must be integer, but is string"},
      {"[7]", "type must be integer, but is array"},
      {"{}", "type must be integer, but is object"},
  };
  // A number past the double range, as the page text's reader holds it.
  const CallPayload infinite(nlohmann::json{{"limit", std::numeric_limits<double>::infinity()}});
  // JSON text cannot spell infinity, so the payload is built directly. Without the failure after
  // the read, a getter that accepted the value would pass unnoticed.
  try {
    CommandArgs("get_audit_log", infinite).required<T>("limit");
    ADD_FAILURE() << "infinity was read";
  } catch (const ArgumentError& error) {
    EXPECT_STREQ(error.what(), "invalid args `limit` for command `get_audit_log`: the number is too large to be read");
  }
  for (const auto& c : cases) {
    const CallPayload payload(nlohmann::json{{"limit", nlohmann::json::parse(c.json)}});
    const CommandArgs args("get_audit_log", payload);
    if (c.error.empty()) {
      // Comparing as text works for every width and sign. "-0" is the exception, since it is read
      // as integer 0 and prints without the sign.
      EXPECT_EQ(std::to_string(args.required<T>("limit")), c.json == "-0" ? "0" : c.json);
      continue;
    }
    const std::string expected = "invalid args `limit` for command `get_audit_log`: " + c.error;
    // The optional getter must refuse a bad value just as the required one does, not treat it as
    // absent.
    for (const bool required : {true, false}) {
      try {
        if (required) {
          args.required<T>("limit");
        } else {
          args.optional<T>("limit");
        }
        ADD_FAILURE() << c.json << " was read";
      } catch (const ArgumentError& error) {
        EXPECT_EQ(error.what(), expected) << c.json;
      }
    }
  }
}

TEST(CallArgumentsTest, ReadsThePageTextStrictly) {
  const auto nested = [](int depth) {
    return R"({"settings":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  // A duplicate is reported under the repeated key itself, even deep inside ("token", not
  // "choice"), while a NUL in a list element is reported under the key holding the list. The
  // message with a NUL in the key name needs its length of 75 given, or the string would end at
  // that NUL.
  const struct {
    std::string text;
    std::string error;  // empty: read
  } cases[] = {
      {R"({"path":"/a","limit":-3,"big":18446744073709551615,"share":0.5,"on":true,"none":null,"list":[{"a":1}]})", ""},
      {R"({"a":{"b":1},"c":{"b":2}})", ""},  // one key in two objects
      {nested(30), ""},
      {R"({"path":"/a","path":"/b"})", "invalid args `path` for command `cmd`: duplicate field `path`"},
      {R"({"choice":{"token":"t","excluded":[],"token":"u"}})",
       "invalid args `token` for command `cmd`: duplicate field `token`"},
      {R"({"terms":[{"term":"a"},{"term":"b","term":"c"}]})",
       "invalid args `term` for command `cmd`: duplicate field `term`"},
      {R"({"exportPath":"a\u0000b"})",
       "invalid args `exportPath` for command `cmd`: a text may not contain a NUL character"},
      {R"({"paths":["ok","x\u0000"]})",
       "invalid args `paths` for command `cmd`: a text may not contain a NUL character"},
      {R"({"a\u0000":1})",
       std::string("invalid args `a\0` for command `cmd`: a text may not contain a NUL character", 75)},
      {nested(40), "invalid args `settings` for command `cmd`: lists and objects are nested too deeply"},
      {R"({"a":1,})", "command cmd was called with arguments that are not JSON"},
      {R"({"a":1} x)", "command cmd was called with arguments that are not JSON"},
      {"", "command cmd was called with arguments that are not JSON"},
  };
  for (const auto& c : cases) {
    const auto read = read_call_arguments("cmd", c.text);
    if (c.error.empty()) {
      // The fatal form leaves the test here, because the next line dereferences the result, which
      // is undefined when it holds an error.
      ASSERT_TRUE(read.has_value()) << c.text << ": " << read.error();
      EXPECT_EQ(*read, nlohmann::json::parse(c.text)) << c.text;
    } else {
      ASSERT_FALSE(read.has_value()) << c.text;
      EXPECT_EQ(read.error(), c.error) << c.text;
    }
  }
  // Whole numbers keep their kind, so the integer checks of the bodies see what the page sent.
  const auto numbers = read_call_arguments("cmd", R"({"a":-3,"b":18446744073709551615,"c":2.0})");
  ASSERT_TRUE(numbers.has_value());
  // The table's equality check cannot show this, as the JSON library compares numbers by value
  // across kinds: 2.0 equals 2.
  EXPECT_TRUE((*numbers)["a"].is_number_integer());
  EXPECT_TRUE((*numbers)["b"].is_number_unsigned());
  EXPECT_TRUE((*numbers)["c"].is_number_float());
}

}  // namespace
}  // namespace ferrowhistle::commands

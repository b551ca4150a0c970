#include "util/byte_encodings.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrowhistle::text {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(ByteEncodings, Utf16ReadsBothByteOrdersAndPairs) {
  // "Aé😀" as little- and big-endian units.
  const std::string little("A\0\xE9\0\x3D\xD8\x00\xDE", 8);
  const std::string big("\0A\0\xE9\xD8\x3D\xDE\x00", 8);
  EXPECT_EQ(decode_utf16(little, ByteOrder::LittleEndian), "A\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(decode_utf16(big, ByteOrder::BigEndian), "A\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(ByteEncodings, Utf16ReplacesUnpairedSurrogatesAndIgnoresAnOddByte) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {std::string("\x3D\xD8"
                   "A\0",
                   4),
       kReplacement + "A"},  // high surrogate, then a letter read on its own
      {std::string("\x00\xDE"
                   "B\0",
                   4),
       kReplacement + "B"},                        // low surrogate first
      {std::string("\x3D\xD8", 2), kReplacement},  // high surrogate at the end
      {std::string("\x3D\xD8\x3D\xD8\x00\xDE", 6), kReplacement + "\xF0\x9F\x98\x80"},
      {std::string("A\0B", 3), "A"},  // the odd byte goes
      {std::string("", 0), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf16(c.bytes, ByteOrder::LittleEndian), c.text);
}

TEST(ByteEncodings, Windows1252MapsTheHighBytes) {
  EXPECT_EQ(decode_windows_1252("caf\xE9"), "caf\xC3\xA9");
  EXPECT_EQ(decode_windows_1252("\x80"), "\xE2\x82\xAC");                    // euro sign
  EXPECT_EQ(decode_windows_1252("\x93q\x94"), "\xE2\x80\x9Cq\xE2\x80\x9D");  // curly quotes
  EXPECT_EQ(decode_windows_1252("\x9F"), "\xC5\xB8");                        // Y with diaeresis
  for (const char unassigned : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'}) {
    EXPECT_EQ(decode_windows_1252(std::string(1, unassigned)), kReplacement);
  }
  EXPECT_EQ(decode_windows_1252(std::string("\0\x7F\xA0\xFF", 4)), std::string("\0\x7F\xC2\xA0\xC3\xBF", 6));
}

}  // namespace
}  // namespace ferrowhistle::text

#include "util/siphash.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrowhistle::siphash {
namespace {

// The reference key 00 01 02 ... 0f and the reference messages 00 01 02 ... (n bytes).
Key reference_key() {
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return key_from_bytes(bytes);
}

std::string reference_message(std::size_t length) {
  std::string message;
  for (std::size_t i = 0; i < length; ++i) message.push_back(static_cast<char>(i));
  return message;
}

struct Vector {
  std::size_t length;
  std::uint64_t value;
};

// From the SipHash authors' reference vectors (and the paper's worked example, 15 bytes).
TEST(SipHash24, ReferenceVectors) {
  const Vector vectors[] = {
      {0, 0x726fdb47dd0e0e31ULL},
      {1, 0x74f839c593dc67fdULL},
      {15, 0xa129ca6149be45e5ULL},
  };
  for (const Vector& v : vectors) {
    EXPECT_EQ(siphash24(reference_key(), reference_message(v.length)), v.value) << v.length;
  }
}

// The published SipHash-1-3 vectors for the same key and messages.
TEST(SipHash13, ReferenceVectors) {
  const Vector vectors[] = {
      {0, 0xabac0158050fc4dcULL}, {1, 0xc9f49bf37d57ca93ULL},  {7, 0xd3927d989bb11140ULL},
      {8, 0x369095118d299a8eULL}, {15, 0xd320d86d2a519956ULL}, {63, 0x9d199062b7bbb3a8ULL},
  };
  for (const Vector& v : vectors) {
    EXPECT_EQ(siphash13(reference_key(), reference_message(v.length)), v.value) << v.length;
  }
}

// With both keys zero, as the legacy dictionary ids use it (the values CPython's string hash gives
// with hash randomisation off, which is SipHash-1-3 with a zero key).
TEST(SipHash13, ZeroKey) {
  EXPECT_EQ(siphash13({}, "abc"), 0xc03bc3a0042630f2ULL);
  EXPECT_EQ(siphash13({}, "insurance"), 0xad358eca4813ddb4ULL);
}

TEST(SipHash13, PiecesHashLikeTheWhole) {
  const std::string whole = reference_message(40);
  for (std::size_t cut = 0; cut <= whole.size(); cut += 3) {
    Hasher hasher(reference_key(), 1, 3);
    hasher.update(std::string_view(whole).substr(0, cut));
    hasher.update(std::string_view(whole).substr(cut));
    EXPECT_EQ(hasher.finish(), siphash13(reference_key(), whole)) << cut;
  }
}

}  // namespace
}  // namespace ferrowhistle::siphash

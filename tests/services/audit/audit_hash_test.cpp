/*
 * Checks the text and digest that give an audit entry its checksum. hash_text joins the previous
 * checksum and an entry's fields with bars, using the same escaping and number forms that
 * quoted_form and optional_number_form are tested for below, and entry_checksum turns that into a
 * SHA-256 digest. The golden entries run as a chain: the first starts from kGenesis, and each
 * later one takes the digest before it. Stored checksums depend on these exact bytes, so a changed
 * expectation here means that existing chains no longer verify.
 */
#include "services/audit/audit_hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ferrowhistle::audit {
namespace {

// The texts and digests below were written out by hand from the checksum rules; golden_vectors.py
// beside this file computes the same digests with an independent SHA-256.
TEST(AuditHashTest, GoldenVectors) {
  const HashedFields first{"5f0c6d2e-8a4b-4c1d-9e7f-0a1b2c3d4e5f",
                           "transcription_complete",
                           "local-speech-engine",
                           "insurance",
                           "microphone",
                           3.0,
                           12,
                           "local-only",
                           "audio_and_text_local",
                           "1.6.86",
                           "Debian GNU/Linux 12",
                           "2024-05-01T12:00:00.500+00:00"};
  EXPECT_EQ(hash_text(kGenesis, first),
            "genesis|5f0c6d2e-8a4b-4c1d-9e7f-0a1b2c3d4e5f|transcription_complete|local-speech-engine|insurance|"
            "\"microphone\"|Some(3.0)|12|local-only|audio_and_text_local|1.6.86|Debian GNU/Linux 12|"
            "2024-05-01T12:00:00.500+00:00");
  const std::string d1 = "d4b058a684b7dc8bfb1c8615663319b06b963c91bf3a8b194f3791b856f47854";
  EXPECT_EQ(entry_checksum(kGenesis, first), d1);

  // The zero byte is added as a char because a literal passed as a C string would end there. The
  // rest mixes characters that stay, such as the precomposed é, with ones that must be escaped: a
  // quote, a backslash, a combining accent, a no-break space, a zero-width space and DEL.
  const std::string source = std::string("file:R\u00e9\"su\\me\tx\n") + '\0' + "e\u0301 a\u00a0b\u200b\x7f's.wav";
  const HashedFields second{"00000000-0000-4000-8000-000000000002",
                            "file_import",
                            "local-speech-engine",
                            "legal",
                            source,
                            std::nullopt,
                            std::nullopt,
                            "local-only",
                            "audio_and_text_local",
                            "1.6.86",
                            "Debian GNU/Linux 12",
                            "2024-05-01T12:00:01+00:00"};
  // The two absent numbers are written differently: a missing duration becomes None, while a
  // missing word count becomes 0. The source is the one field wrapped in quotes and escaped.
  EXPECT_EQ(hash_text(d1, second),
            d1 + "|00000000-0000-4000-8000-000000000002|file_import|local-speech-engine|legal|"
                 "\"file:R\u00e9\\\"su\\\\me\\tx\\n\\0e\\u{301} a\\u{a0}b\\u{200b}\\u{7f}'s.wav\"|None|0|local-only|"
                 "audio_and_text_local|1.6.86|Debian GNU/Linux 12|2024-05-01T12:00:01+00:00");
  const std::string d2 = "87a3944f96d3bb70916df2bec99a0611aa941faecf07a3fda27a57cde1cc2d5c";
  EXPECT_EQ(entry_checksum(d1, second), d2);

  // Covers a duration small enough for exponent form (0.00005 gives Some(5e-5)), a negative word
  // count and a timestamp with nine fraction digits, chained onto d2.
  const HashedFields third{"00000000-0000-4000-8000-000000000003",
                           "engine_init",
                           "whisper",
                           "general",
                           "none",
                           0.00005,
                           -3,
                           "/models/ggml.bin",
                           "audio_and_text_local",
                           "1.6.86",
                           "Debian GNU/Linux 12",
                           "2024-05-01T12:00:02.123456789+00:00"};
  EXPECT_EQ(entry_checksum(d2, third), "51d7ddef972520dab7287d6a2c0a19ebe248bc40bf1934a7fb17c3c98ed4f549");
}

TEST(AuditHashTest, QuotedFormEscapes) {
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"microphone", "\"microphone\""},
      {"", "\"\""},
      {"a\"b", "\"a\\\"b\""},
      {"C:\\x", "\"C:\\\\x\""},
      {"it's | ok", "\"it's | ok\""},  // single quote and bar stay
      {"\t\r\n", "\"\\t\\r\\n\""},
      {std::string(1, '\0'), "\"\\0\""},
      {"\x01\x1b\x7f", "\"\\u{1}\\u{1b}\\u{7f}\""},                            // Cc
      {"\u00ad\u200d\ufeff", "\"\\u{ad}\\u{200d}\\u{feff}\""},                 // Cf
      {"\u00a0\u3000\u2028\u2029", "\"\\u{a0}\\u{3000}\\u{2028}\\u{2029}\""},  // Zs, Zl, Zp
      {"\ue000", "\"\\u{e000}\""},                                             // Co
      {"\U000e0000", "\"\\u{e0000}\""},                                        // Cn
      {"e\u0301\u20dd", "\"e\\u{301}\\u{20dd}\""},                             // grapheme extenders
      {"\u00e9\u4e2d\U0001f600", "\"\u00e9\u4e2d\U0001f600\""},                // printable stays
  };
  for (const auto& c : cases) EXPECT_EQ(quoted_form(c.text), c.quoted) << c.quoted;
}

TEST(AuditHashTest, OptionalNumberForm) {
  // Plain decimals run from 0.0001 up to just below 1e16, with exponent form outside that range:
  // 9999999999999998.0 stays plain and 1e16 does not. Whole plain numbers keep their .0. The sign
  // of negative zero shows only in the text, since 0.0 and -0.0 compare equal as doubles.
  const struct {
    std::optional<double> value;
    std::string text;
  } cases[] = {
      {std::nullopt, "None"},
      {3.0, "Some(3.0)"},
      {12.5, "Some(12.5)"},
      {0.0, "Some(0.0)"},
      {-0.0, "Some(-0.0)"},
      {0.1, "Some(0.1)"},
      {0.0001, "Some(0.0001)"},
      {0.00005, "Some(5e-5)"},
      {0.000015, "Some(1.5e-5)"},
      {1e16, "Some(1e16)"},
      {9999999999999998.0, "Some(9999999999999998.0)"},
      {1.5e300, "Some(1.5e300)"},
      {-2.25, "Some(-2.25)"},
      {-1e-7, "Some(-1e-7)"},
      {123456.789, "Some(123456.789)"},
      {5e-324, "Some(5e-324)"},
      {std::numeric_limits<double>::quiet_NaN(), "Some(NaN)"},
      {std::numeric_limits<double>::infinity(), "Some(inf)"},
      {-std::numeric_limits<double>::infinity(), "Some(-inf)"},
  };
  for (const auto& c : cases) EXPECT_EQ(optional_number_form(c.value), c.text) << c.text;
}

// Pins the digest function by itself, so if this passes while GoldenVectors fails, the place to
// look is the joined text.
TEST(AuditHashTest, Sha256OfKnownInputs) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace ferrowhistle::audit

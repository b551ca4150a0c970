/*
 * Builds zip archives in memory and reads single entries back. The reader searches for the end
 * record from the back of the archive, follows it to the central directory, and from there reaches
 * the local header and the data, so damage at each of these stations can be tested separately. The
 * limit passed in cuts an entry short and still counts as success; a caller that must tell a full
 * entry from a cut one has to ask for one byte more than it allows.
 */
#include "services/vocab_import/zip_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "support/zip_writer.h"

namespace ferrowhistle::vocab_import {
namespace {

using test::make_zip;

std::string error_text(const std::expected<std::string, ZipError>& read) {
  return read ? std::string("ok") : std::string(display(read.error()));
}

// Zip fields are little-endian, so the low byte goes first: 0x00FF is written as FF 00. Both at
// and at + 1 must lie inside the string.
void put_u16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

TEST(ZipReader, ReadsStoredAndDeflatedEntriesPastALongComment) {
  const std::string text(5000, 'x');
  // 65535 is the longest comment the 16-bit length field can describe, which puts the end record
  // as far from the end as it can be.
  const std::string archive =
      make_zip({{"stored.txt", "plain bytes", false}, {"deflated.txt", text, true}}, std::string(65535, 'c'));
  EXPECT_EQ(read_zip_entry(archive, "stored.txt", 100), "plain bytes");
  EXPECT_EQ(read_zip_entry(archive, "deflated.txt", kZipEntryLimit), text);
  // Names compare byte for byte.
  EXPECT_EQ(error_text(read_zip_entry(archive, "Stored.txt", 100)), "not a Word document");
}

TEST(ZipReader, EndRecordMustStartWithinTheLastBytesARecordAndCommentCanTake) {
  std::string archive = make_zip({{"a.txt", "a"}});
  // The end record is 22 bytes long, so it now starts 22 + 65536 bytes before the end, one too far
  // to be found. Removing one byte brings it back into reach, although the record itself declares
  // no comment.
  archive += std::string(65536 - 0, 'c');  // one byte more than the longest comment
  EXPECT_EQ(error_text(read_zip_entry(archive, "a.txt", 10)), "not a Word document");
  archive.pop_back();
  EXPECT_EQ(read_zip_entry(archive, "a.txt", 10), "a");
}

TEST(ZipReader, LimitCutsStoredAndDeflatedEntries) {
  const std::string data(10000, 'q');
  const std::string archive = make_zip({{"s", data, false}, {"d", data, true}});
  EXPECT_EQ(read_zip_entry(archive, "s", 1234)->size(), 1234u);
  EXPECT_EQ(read_zip_entry(archive, "d", 1234)->size(), 1234u);
  EXPECT_EQ(read_zip_entry(archive, "d", 0)->size(), 0u);
  EXPECT_EQ(read_zip_entry(archive, "d", 20000)->size(), 10000u);
}

TEST(ZipReader, ZipBombStopsAtTheLimit) {
  // 80 MiB of zeros deflate to a few dozen kilobytes.
  const std::string archive = make_zip({{"bomb", std::string(80u << 20, '\0'), true}});
  // Makes sure the archive really is small, so that the size checked below comes from inflating
  // it.
  ASSERT_LT(archive.size(), 1u << 20);
  const auto read = read_zip_entry(archive, "bomb", kZipEntryLimit + 1);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->size(), kZipEntryLimit + 1);
}

TEST(ZipReader, RefusesBrokenArchivesWithTheirShortTexts) {
  const std::string good = make_zip({{"a.txt", std::string(3000, 'a'), true}});
  // The local header of the only entry is at offset 0; this finds its header in the central
  // directory.
  const std::size_t central = good.find("PK\x01\x02");
  struct Case {
    const char* what;
    std::string archive;
    const char* expected;
  };
  std::string wrong_central = good;
  wrong_central[central + 3] = 9;
  std::string wrong_local = good;
  wrong_local[3] = 9;
  std::string unsupported = good;
  // Offset 10 holds the compression method. 12 is neither stored (0) nor deflate (8).
  put_u16(unsupported, central + 10, 12);
  std::string corrupt = good;
  // A local header has 30 fixed bytes, then the name and the extra field, whose lengths are at 26
  // and 28. Without an extra field the data of "a.txt" starts at 30 + 5 = 35. Reading the low byte
  // of each length is enough for such short fields.
  const std::size_t data_start = 30 + static_cast<unsigned char>(good[26]) + static_cast<unsigned char>(good[28]);
  corrupt[data_start] = static_cast<char>(0xFF);  // a block of the reserved type
  std::string overlong = good;
  // Offset 22 is the upper half of the 32-bit size at 20, so the size becomes at least 0xFF0000,
  // about 16 million bytes.
  put_u16(overlong, central + 22, 0x00FF);  // compressed size reaching past the end
  std::string outside = good;
  // Without a comment the end record fills the last 22 bytes, and the directory offset is at 16
  // within it.
  put_u16(outside, good.size() - 22 + 16, 0xFFFF);  // central directory offset past the end
  const Case cases[] = {
      {"too short", "PK\x05\x06", "not a Word document"},
      {"no end record", std::string(100, 'z'), "not a Word document"},
      {"no entries", make_zip({}), "not a Word document"},
      {"wrong central signature", wrong_central, "damaged"},
      {"wrong local signature", wrong_local, "damaged"},
      {"unsupported method", unsupported, "uses an unsupported compression"},
      {"deflate error", corrupt, "damaged"},
      {"data outside", overlong, "damaged"},
      {"directory outside", outside, "damaged"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_text(read_zip_entry(c.archive, "a.txt", 1 << 20)), c.expected) << c.what;
}

TEST(ZipReader, EntryTextReplacesInvalidUtf8) {
  const std::string archive = make_zip({{"t.xml", "ok\xff!", true}});
  EXPECT_EQ(read_zip_entry_text(archive, "t.xml"), "ok\xEF\xBF\xBD!");
  EXPECT_EQ(read_zip_entry_text(archive, "missing.xml"), std::nullopt);
}

// Seeded mutations of real archives: any answer is fine as long as nothing crashes and the
// output stays within the limit.
TEST(ZipReader, FuzzedArchivesNeverCrashOrOverrunTheLimit) {
  // The engine gives the same numbers everywhere, but the standard leaves the distributions to the
  // library, so the edits may differ between toolchains.
  std::mt19937 engine(4141);
  const std::string base = make_zip({{"a.txt", std::string(20000, 'a') + "tail", true},
                                     {"b.txt", "short", false},
                                     {"c.txt", std::string(4000, '\0'), true}},
                                    "comment");
  for (int round = 0; round < 3000; ++round) {
    std::string archive = base;
    const int edits = std::uniform_int_distribution<int>(1, 8)(engine);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, archive.size() - 1)(engine);
      archive[at] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(engine));
    }
    // Every fifth archive is also cut, possibly to nothing. This has to follow the edits, because
    // size() - 1 would wrap around on an empty string.
    if (round % 5 == 0) archive.resize(std::uniform_int_distribution<std::size_t>(0, archive.size())(engine));
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      // a.txt unpacks to 20004 bytes, so the limit is really put to the test.
      const auto read = read_zip_entry(archive, name, 4096);
      if (read) {
        EXPECT_LE(read->size(), 4096u);
      }
    }
  }
}

}  // namespace
}  // namespace ferrowhistle::vocab_import

/*
 * Writes files of many kinds into a temporary folder and checks what read_word_list_file makes of
 * them. The bytes must first be told apart as text, workbook or something to refuse, then decoded,
 * then split into rows by the format that the name and content call for. Refusals are compared by
 * the exact sentence a user would see. Two tests also measure peak memory, because small archives
 * and huge cells must not make the reader use far more than the file itself.
 */
#include "services/vocab_import/word_list_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/hostile_paths.h"
#include "support/peak_memory.h"
#include "support/temp_folder.h"
#include "support/zip_writer.h"
#include "util/file_sentences.h"
#include "util/utf8.h"

namespace ferrowhistle::vocab_import {
namespace {

using FileTexts = std::vector<std::string>;
const FileTexts kFileCategories = {"general", "names", "insurance"};

// Writes two bytes per character and no surrogate pairs, so the text must stay below U+10000. "é"
// (E9) becomes E9 00 in little endian and 00 E9 in big endian. The caller puts the byte order mark
// in front.
std::string utf16(std::string_view text, bool little_endian) {
  std::string bytes;
  for (const char32_t c : utf8::decode_all(text)) {
    const auto high = static_cast<char>(c >> 8);
    const auto low = static_cast<char>(c & 0xFF);
    bytes += little_endian ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}

class WordListFileTest : public ::testing::Test {
 protected:
  // The temporary stream closes at the end of its statement, so the file is complete when the path
  // is returned. A second call with the same name replaces the file.
  std::string write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = folder_.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  std::expected<ParsedWordList, WordListError> read(const std::string& name, const std::string& bytes) {
    return read_word_list_file(write(name, bytes), kFileCategories);
  }
  // For files that must be readable: an error fails the test and gives an empty list.
  ParsedWordList parsed(const std::string& name, const std::string& bytes) {
    auto result = read(name, bytes);
    EXPECT_TRUE(result.has_value()) << name << ": " << (result ? "" : display(result.error()));
    return result.value_or(ParsedWordList{});
  }
  // Turns both outcomes into text, so one table can hold files that are refused and files that are
  // read.
  std::string refusal(const std::string& name, const std::string& bytes) {
    auto result = read(name, bytes);
    return result ? "read as " + std::string(format_id(result->format)) : display(result.error());
  }
  static FileTexts terms(const ParsedWordList& list) {
    FileTexts out;
    for (const ImportRow& row : list.rows) out.push_back(row.term);
    return out;
  }

  test::TempFolder folder_;
};

TEST_F(WordListFileTest, DecodesEveryEncoding) {
  const std::string text = "Subrogation\nCaf\u00E9 r\u00E9sum\u00E9\nAdjuster\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::string_view encoding;
  };
  // Without a byte order mark only the place of the zero bytes tells the two UTF-16 orders apart:
  // "S" is 53 00 in one and 00 53 in the other.
  const Case cases[] = {
      {"UTF-8", text, "UTF-8"},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + text, "UTF-8"},
      {"UTF-16 LE with BOM", "\xFF\xFE" + utf16(text, true), "UTF-16"},
      {"UTF-16 BE with BOM", "\xFE\xFF" + utf16(text, false), "UTF-16"},
      {"UTF-16 LE without BOM", utf16(text, true), "UTF-16"},
      {"UTF-16 BE without BOM", utf16(text, false), "UTF-16"},
      {"Windows-1252", "Subrogation\nCaf\xE9 r\xE9sum\xE9\nAdjuster\n", "Windows Latin"},
  };
  for (const Case& c : cases) {
    const ParsedWordList list = parsed("list.txt", c.bytes);
    EXPECT_EQ(terms(list), (FileTexts{"Subrogation", "Caf\u00E9 r\u00E9sum\u00E9", "Adjuster"})) << c.what;
    EXPECT_EQ(list.encoding, c.encoding) << c.what;
    EXPECT_EQ(list.format, WordListFormat::WordList) << c.what;
  }
  // Windows-1252's own characters in 80 to 9F, and an unassigned byte that makes its line not text.
  std::string latin = "\x80uro \x93quoted\x94\nbad\x81 byte\n";
  // Sixty lines of 12 characters keep the single unassigned byte a tiny share of the file, so that
  // only its line is skipped and the file is still read.
  for (int i = 0; i < 60; ++i) latin += "filler term\n";
  const ParsedWordList list = parsed("latin.txt", latin);
  // In Windows-1252 the bytes 80, 93 and 94 are the euro sign and the curly quotes; read as
  // Latin-1 they would be control characters.
  EXPECT_EQ(list.rows[0].term, "\u20ACuro \u201Cquoted\u201D");
  EXPECT_EQ(list.skipped.at(0).reason, SkipReason::NotText);
}

TEST_F(WordListFileTest, RefusesContentThatIsNotText) {
  const std::string not_text =
      "This file is not a word list Ferrowhistle can read. Choose a text, CSV, Excel, Dragon or Ferrowhistle export "
      "file.";
  // One U+FFFD among 50 characters is 2 percent, among 49 more than that.
  EXPECT_EQ(refusal("fifty.txt", "\xEF\xBB\xBF" + std::string(49, 'a') + "\xFF"), "read as word_list");
  // The byte order mark settles the encoding as UTF-8, where FF is invalid and becomes U+FFFD. In
  // Windows-1252 the same byte would be a letter.
  EXPECT_EQ(refusal("forty-nine.txt", "\xEF\xBB\xBF" + std::string(48, 'a') + "\xFF"), not_text);
  std::string with_nul(100'000, 'a');
  with_nul[50'000] = '\0';
  EXPECT_EQ(refusal("nul.txt", with_nul), not_text);
  // A NUL at 50,000 refuses the file but one at 200,005 does not, so only a first part of the file
  // decides and a long file is not refused for a late stray byte.
  std::string late_nul(200'010, 'a');
  late_nul[200'005] = '\0';
  EXPECT_EQ(refusal("late.txt", late_nul), "read as word_list");
}

TEST_F(WordListFileTest, RefusesOtherKindsOfFile) {
  const std::string docx = test::make_zip({{"word/document.xml", "<w:document/>"}});
  // A workbook that also holds a Word part. It must be read as Excel, so the workbook's parts
  // outweigh word/document.xml.
  const std::string both =
      test::make_xlsx(test::sheet_xml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Term</t></is></c></row>)"),
                      std::nullopt, "worksheets/sheet1.xml", {{"word/document.xml", "<w:document/>"}});
  const std::pair<std::string, std::string> cases[] = {
      {"%PDF-1.7 ...",
       "This is a PDF, not a word list. To find names and terms in a PDF, use Terms from your documents."},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8),
       "This is an older Office file (.xls or .doc). Open it in Excel or Word and save it as CSV UTF-8 or plain text "
       "first."},
      {"{\\rtf1\\ansi term}", "This is a rich text file. Save it as plain text (.txt) first."},
      {docx,
       "This is a Word document, not a word list. Save it as plain text (.txt), or use Terms from your documents to "
       "find terms in it."},
      {test::make_zip({{"notes.txt", "a"}}),
       "This is a zip file, not a word list. A Word document can be read with Terms from your documents; an Excel "
       "workbook must be an .xlsx file."},
      {" \n{\"format\":\"ferrowhistle-pack\"}", "This is a team pack. Import it in Team packs."},
      {"{\"terms\":[]}", "This JSON file is not a Ferrowhistle dictionary export."},
      {"<?xml version=\"1.0\"?><html/>",
       "This XML file is not a Dragon custom word export. In Dragon, use Export custom word and phrase list, or save "
       "the list as plain text."},
      {" \t\r\n\f", "The file is empty."},
      {"", "The file is empty."},
      // The markers compare byte for byte.
      {"%pdf is a term\n", "read as word_list"},
      {"{\\RTF\n", "This JSON file is not a Ferrowhistle dictionary export."},
      {both, "read as excel"},
  };
  // All cases have the same name, so the differing answers can only come from the bytes.
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(refusal("file.txt", bytes), expected) << bytes.substr(0, 20);
  // No-break spaces do not make a file empty the way spaces, tabs and line ends do: it is read,
  // but yields no term.
  EXPECT_EQ(terms(parsed("nbsp.txt", "\u00A0\u00A0\n")), FileTexts{});
}

TEST_F(WordListFileTest, RefusesWhatIsNotAReadableFile) {
  EXPECT_EQ(display(read_word_list_file(folder_.path().string(), kFileCategories).error()), file_sentences::kNotAFile);
  const struct {
    std::string name;
    std::filesystem::path path;
    std::string_view said;
  } unopened[] = {
      {"missing", folder_.path() / "missing.txt", file_sentences::kFileMissing},
      {"path too long", test::path_too_long(folder_.path(), "list.txt"), file_sentences::kPathTooLong},
      {"loop of links", test::link_loop(folder_.path(), "loop.txt"), file_sentences::kLinkLoop},
  };
  for (const auto& c : unopened) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(display(read_word_list_file(c.path.string(), kFileCategories).error()), c.said);
  }
  // Grown to one byte past the limit, the smallest size that must be refused.
  const std::string huge = write("huge.txt", "");
  std::filesystem::resize_file(huge, kMaxWordListBytes + 1);  // sparse: costs no disk
  EXPECT_EQ(display(read_word_list_file(huge, kFileCategories).error()),
            "The file is too large. Word lists can be up to 200 MB.");
}

TEST_F(WordListFileTest, ChoosesTheFormat) {
  struct Case {
    const char* name;
    std::string bytes;
    WordListFormat format;
    FileTexts terms;
  };
  // Eight of ten lines hold a comma, which is not enough to make a .txt file CSV; each line then
  // stays one whole term. With a comma in every line, as in the Apple and Cherry case, it is CSV.
  std::string eight_of_ten;
  for (int i = 0; i < 10; ++i) eight_of_ten += i < 8 ? "term" + std::to_string(i) + ",alt\n" : "single\n";
  // The names .csv and .tsv decide even when no separator occurs in the text, while a .txt file
  // gets its format from the content: the table reads it as five different ones.
  const Case cases[] = {
      {"list.csv", "Subrogation\nAdjuster\n", WordListFormat::Csv, {"Subrogation", "Adjuster"}},
      {"list.tsv", "Subrogation claims\nAdjuster\n", WordListFormat::TabText, {"Subrogation claims", "Adjuster"}},
      {"list.txt", "Term;Spoken form\nTPA;tee pee ay\n", WordListFormat::Csv, {"TPA"}},
      {"list.txt", "TPA\ttee pee ay\nCMS\n", WordListFormat::TabText, {"TPA", "CMS"}},
      {"list.txt", "Apple,Banana\nCherry,Date\n", WordListFormat::Csv, {"Apple", "Cherry"}},
      {"list.txt", eight_of_ten, WordListFormat::WordList, {}},
      {"list.txt", "@Version 2\nTPA\n", WordListFormat::DragonList, {"TPA"}},
      {"list.txt", "\uFEFF \n[{\"term\":\"Deductible\"}]", WordListFormat::FerrowhistleExport, {"Deductible"}},
      {"list.xml", "<WordExport><Word name=\"TPA\"/></WordExport>", WordListFormat::DragonXml, {"TPA"}},
      {"list.csv", "Term,Alt\n\"multi\nline\",\"a, b\"\nnext,\n", WordListFormat::Csv, {"multi line", "next"}},
  };
  for (const Case& c : cases) {
    const ParsedWordList list = parsed(c.name, c.bytes);
    EXPECT_EQ(list.format, c.format) << c.bytes;
    // An empty list in the table means that the terms are not compared, not that none are
    // expected.
    if (!c.terms.empty()) {
      EXPECT_EQ(terms(list), c.terms) << c.bytes;
    }
  }
  EXPECT_EQ(parsed("list.txt", eight_of_ten).rows.size(), 10u);  // one term per line
  EXPECT_EQ(parsed("list.csv", "Term,Alt\n\"multi\nline\",\"a, b\"\nnext,\n").rows[1].line, 4u);
}

TEST_F(WordListFileTest, ReadsTheFirstWorksheetOfAWorkbook) {
  // A cell with t="s" holds an index into the shared strings, so 0, 1 and 2 stand for "Term",
  // "Sounds like" and "Subrogation". B3 carries its text inline, and both kinds must end up in one
  // row.
  const std::string workbook = test::make_xlsx(
      test::sheet_xml(
          R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>)"
          R"(<row r="3"><c r="A3" t="s"><v>2</v></c><c r="B3" t="inlineStr"><is><t>sub row</t></is></c></row>)"),
      test::shared_strings_xml({"<t>Term</t>", "<t>Sounds like</t>", "<t>Subrogation</t>"}));
  const ParsedWordList list = parsed("terms.xlsx", workbook);
  EXPECT_EQ(list.format, WordListFormat::Excel);
  EXPECT_EQ(list.encoding, "UTF-8");
  ASSERT_EQ(list.rows.size(), 1u);
  EXPECT_EQ(list.rows[0].term, "Subrogation");
  EXPECT_EQ(list.rows[0].alternatives, (FileTexts{"sub row"}));
  // The sheet's own row number, taken over the gap: this is the second row present but is marked
  // r="3".
  EXPECT_EQ(list.rows[0].line, 3u);
  EXPECT_EQ(list.notes, (FileTexts{"The first row was read as column names.", "Only the first worksheet is read."}));
}

// One long shared string named by every cell: a few kilobytes of archive that would expand to
// gigabytes of cell text if every cell got its own copy.
std::string shared_string_bomb(std::size_t string_bytes, int rows) {
  std::string row_xml;
  for (int r = 1; r <= rows; ++r) {
    row_xml += "<row r=\"" + std::to_string(r) + "\">";
    // Every cell names shared string 0, so the text is in the archive once however many cells
    // there are.
    for (int c = 0; c < 1000; ++c) row_xml += R"(<c t="s"><v>0</v></c>)";
    row_xml += "</row>";
  }
  return test::make_xlsx(test::sheet_xml(row_xml),
                         test::shared_strings_xml({"<t>" + std::string(string_bytes, 'a') + "</t>"}));
}

TEST_F(WordListFileTest, AWorkbookIsBoundedByTheTextOfAllItsCells) {
  constexpr std::uint64_t kBound = 64ull << 20;
  // 3 rows of 1,000 cells naming one 1 MiB string: 3 GiB of cell text.
  const std::string bomb = shared_string_bomb(1 << 20, 3);
  // Shows that the archive is small, so its size on disk cannot be the reason for the refusal.
  EXPECT_LT(bomb.size(), 8u << 10);
  std::expected<ParsedWordList, WordListError> result;
  const std::uint64_t growth = test::peak_growth([&] { result = read("bomb.xlsx", bomb); });
  ASSERT_FALSE(result);
  EXPECT_EQ(display(result.error()),
            "This worksheet is too large to read here. In Excel, save it as CSV UTF-8 and import the CSV file.");
  EXPECT_LT(growth, kBound) << "peak grew by " << (growth >> 20) << " MiB";

  // Within the bound (100 rows of 1,000 cells naming one 1 KiB string, 100 MB of cell text), the
  // string stays shared: the reader's memory stays far below the text it reads.
  const std::string wide = shared_string_bomb(1 << 10, 100);
  // The cells add up to 102,400,000 bytes of text, more than the 67,108,864 of kBound, so a reader
  // that gave each cell its own copy would go over.
  const std::uint64_t wide_growth = test::peak_growth([&] { result = read("wide.xlsx", wide); });
  ASSERT_TRUE(result) << display(result.error());
  EXPECT_EQ(result->rows.size(), 0u);
  EXPECT_EQ(result->skipped_total, 100u);  // every term is longer than 120 characters
  EXPECT_LT(wide_growth, kBound) << "peak grew by " << (wide_growth >> 20) << " MiB";
}

TEST_F(WordListFileTest, AHugeCellCostsLittleMoreThanTheFileItself) {
  // 64 MiB in one unquoted cell, and a quoted term of 1 MiB with a doubled quote in it.
  std::string big = "Term,Spoken form\nSubrogation,";
  big.append(64u << 20, 'x');
  big += "\n\"Adj\"\"";
  big.append(1u << 20, 'y');
  big += "\",adjuster\nClaims,\n";
  const std::uint64_t file_bytes = big.size();
  const std::string path = write("big.csv", big);
  // Frees the test's own copy before the measuring starts. clear() would empty the string but keep
  // its buffer.
  big = std::string();

  std::expected<ParsedWordList, WordListError> result;
  // The file was written beforehand, so only the reading is measured.
  const std::uint64_t growth = test::peak_growth([&] { result = read_word_list_file(path, kFileCategories); });
  ASSERT_TRUE(result) << display(result.error());
  EXPECT_EQ(terms(*result), (FileTexts{"Subrogation", "Claims"}));
  EXPECT_TRUE(result->rows[0].alternatives.empty());  // too long to be one
  ASSERT_EQ(result->skipped.size(), 1u);
  EXPECT_EQ(result->skipped[0].reason, SkipReason::TooLong);
  // The doubled quote counts as one character: Adj" is 4 and 76 of the y follow, so 80 characters
  // are shown before the dots.
  EXPECT_EQ(result->skipped[0].text, "Adj\"" + std::string(76, 'y') + "...");
  // The file's bytes once and little more: no decoded copy, no copy of the unquoted cell, none
  // while cleaning.
  EXPECT_LT(growth, file_bytes + file_bytes / 2) << "peak grew by " << (growth >> 20) << " MiB";
}

// A dot in a folder's name does not count, nor does one that begins the file name, so "/a.b/list"
// and "/a/.tsv" have no extension. What is found comes back in lower case.
TEST(WordListExtension, TakesTheTextAfterTheLastDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b/List.CSV", "csv"}, {"/a.b/list", ""}, {"/a/.tsv", ""}, {"/a/..", ""}, {"x.tar.TSV", "tsv"}, {"a.", ""},
  };
  for (const auto& [path, extension] : cases) EXPECT_EQ(word_list_extension(path), extension) << path;
}

}  // namespace
}  // namespace ferrowhistle::vocab_import

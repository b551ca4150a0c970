/*
 * Runs read_xlsx_first_sheet on small workbooks built in memory and checks the rows or the
 * sentence shown to the user. A CellRow pairs a sheet row number with its cell texts from column A
 * on, so gaps show up as empty strings. The reader goes from the workbook to the first sheet
 * through its relationship and takes shared cells from a separate strings part, and the tests vary
 * or leave out these parts one at a time.
 */
#include "services/vocab_import/workbook_reader.h"

#include <gtest/gtest.h>

#include "services/vocab_import/zip_reader.h"
#include "support/zip_writer.h"

namespace ferrowhistle::vocab_import {
namespace {

using test::make_xlsx;
using test::shared_strings_xml;
using test::sheet_xml;
using Cells = std::vector<std::string>;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A refused archive
// is reported and gives an empty list, so callers check the size before they index.
std::vector<CellRow> read_rows(const std::string& archive) {
  auto rows = read_xlsx_first_sheet(archive);
  EXPECT_TRUE(rows.has_value()) << (rows ? "" : display(rows.error()));
  return rows.value_or(std::vector<CellRow>{});
}

// An archive that is read after all gives "rows", which then fails the comparison instead of
// reaching for an error that is not there.
std::string error_of(const std::string& archive) {
  auto rows = read_xlsx_first_sheet(archive);
  return rows ? std::string("rows") : display(rows.error());
}

TEST(WorkbookReader, ReadsSharedInlineBooleanAndNumberCells) {
  // The shared index " 1 " is accepted with its spaces, and index 7 lies beyond the two strings,
  // so C1 is empty but keeps its place. Rich text joins its runs and leaves out the phonetic part,
  // and a formula cell gives its cached value.
  const std::string archive = make_xlsx(
      sheet_xml(
          R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v> 1 </v></c><c r="C1" t="s"><v>7</v></c></row>)"
          R"(<row r="2"><c r="A2" t="inlineStr"><is><t>inline &amp; here</t></is></c><c r="B2" t="b"><v>1</v></c>)"
          R"(<c r="C2" t="b"><v>0</v></c><c r="D2"><v>45123.5</v></c><c r="E2" t="str"><f>A1</f><v>cached</v></c></row>)"),
      shared_strings_xml(
          {"<t>plain</t>",
           R"(<r><t>rich </t></r><r><t xml:space="preserve">runs</t></r><rPh sb="0" eb="1"><t>phonetic</t></rPh>)"}));
  const std::vector<CellRow> expected = {
      {1, {"plain", "rich runs", ""}},
      {2, {"inline & here", "TRUE", "FALSE", "45123.5", "cached"}},
  };
  EXPECT_EQ(read_rows(archive), expected);
}

TEST(WorkbookReader, PlacesCellsByReferenceAndNumbersRows) {
  // A row without a usable number follows the one before it: 4, then 5, then 6 for "x". "+9"
  // counts as 9, so the next row is 10. Column ALL is 1*676 + 12*26 + 12 = 1000, the last one
  // kept; ALM would be 1001. Row 12 is not closed and yields nothing.
  const std::string archive =
      make_xlsx(sheet_xml(R"(<row r="4"><c r="C4"><v>c</v></c><c r="c4"><v>later</v></c></row>)"
                          R"(<row><c r="AA5"><v>aa</v></c></row>)"
                          R"(<row r="x"><c><v>first</v></c><c><v>second</v></c></row>)"
                          R"(<row r="+9"/><row><c r="ALL11"><v>kept</v></c><c r="ALM11"><v>dropped</v></c></row>)"
                          R"(<row r="12"><c r="A12"><v>unclosed row</v></c>)"));
  const std::vector<CellRow> rows = read_rows(archive);
  ASSERT_EQ(rows.size(), 4u);
  // C4 and c4 name the same cell and the later value wins; A and B are filled with empty strings.
  EXPECT_EQ(rows[0], (CellRow{4, {"", "", "later"}}));
  EXPECT_EQ(rows[1].line, 5u);
  EXPECT_EQ(rows[1].cells.size(), 27u);
  EXPECT_EQ(rows[1].cells[26], "aa");
  EXPECT_EQ(rows[2], (CellRow{6, {"first", "second"}}));
  EXPECT_EQ(rows[3].line, 10u);  // the self-closing row 9 only advanced the number
  ASSERT_EQ(rows[3].cells.size(), 1000u);
  EXPECT_EQ(rows[3].cells[999], "kept");
}

TEST(WorkbookReader, FollowsTheFirstSheetsRelationship) {
  // The relationship points to sheet3.xml, and sheet1.xml is a decoy: a reader that assumed the
  // usual file name would return "wrong".
  const std::string archive = make_xlsx(
      sheet_xml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>third</t></is></c></row>)"), std::nullopt,
      "worksheets/sheet3.xml", {{"xl/worksheets/sheet1.xml", sheet_xml(R"(<row r="1"><c><v>wrong</v></c></row>)")}});
  EXPECT_EQ(read_rows(archive), (std::vector<CellRow>{{1, {"third"}}}));
}

TEST(WorkbookReader, ResolvesTargets) {
  // Targets are relative to xl/ unless they start with a slash. In "../../../a//./b" the first
  // ".." removes xl, the other two find nothing left to remove, and the empty and "." parts drop
  // out, leaving a/b.
  const std::pair<const char*, const char*> cases[] = {
      {"worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"/xl/worksheets/sheet2.xml", "xl/worksheets/sheet2.xml"},
      {"../sheet.xml", "sheet.xml"},
      {"../../../a//./b", "a/b"},
      {"", "xl"},
  };
  for (const auto& [target, path] : cases) EXPECT_EQ(resolve_workbook_target(target), path) << target;
}

TEST(WorkbookReader, RefusesWithItsSentences) {
  const std::string no_workbook = test::make_zip({{"other.txt", "x"}});
  EXPECT_EQ(error_of(no_workbook),
            "This is a zip file, not a word list. A Word document can be read with Terms from your documents; an "
            "Excel workbook must be an .xlsx file.");
  EXPECT_EQ(read_rows(make_xlsx("")), std::vector<CellRow>{});  // empty, not broken
  // The workbook names rId1, but the archive holds neither a relationship nor a sheet for it.
  const std::string wrong_path = test::make_zip({{"xl/workbook.xml", "<workbook><sheet r:id=\"rId1\"/></workbook>"}});
  EXPECT_EQ(error_of(wrong_path), "The first worksheet of this workbook could not be read.");
}

TEST(WorkbookReader, OversizedPartsAreRefusedAtTheLimit) {
  const std::string too_large =
      "This worksheet is too large to read here. In Excel, save it as CSV UTF-8 and import the CSV file.";
  // Both deflate from tens of megabytes of spaces to a small archive.
  const std::string big_sheet = make_xlsx(sheet_xml(std::string(kZipEntryLimit, ' ')));
  EXPECT_EQ(error_of(big_sheet), too_large);
  // This part is passed as it is, so it takes one byte more than the limit to be refused; the
  // sheet above gets over it through the markup around its spaces.
  const std::string big_strings = make_xlsx(sheet_xml(""), std::string(kZipEntryLimit + 1, ' '));
  EXPECT_EQ(error_of(big_strings), too_large);
}

TEST(WorkbookReader, MissingSharedStringsLeaveSharedCellsEmpty) {
  const std::string archive =
      make_xlsx(sheet_xml(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>2</v></c></row>)"));
  // The shared cell stays as an empty string, so "2" is still in column B.
  EXPECT_EQ(read_rows(archive), (std::vector<CellRow>{{1, {"", "2"}}}));
}

}  // namespace
}  // namespace ferrowhistle::vocab_import

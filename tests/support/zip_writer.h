/*
 * Builds archives for tests by letting minizip write a file in a temporary folder and reading its
 * bytes back. make_xlsx lays out a workbook's parts around one sheet and hands them to make_zip;
 * sheet_xml and shared_strings_xml produce the documents it takes. Strings enter the XML
 * unescaped, so callers pass ready markup.
 */
#pragma once
// Zip archives and .xlsx workbooks written by minizip, for the readers under test. Link
// PkgConfig::MINIZIP.
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace ferrowhistle::test {

struct ZipPart {
  std::string name;
  std::string data;
  bool deflate = true;  // else stored
};

// The archive's bytes; comment (up to 65,535 bytes) follows the end-of-central-directory record.
inline std::string make_zip(const std::vector<ZipPart>& parts, const std::string& comment = "") {
  // Deleted with the archive on return or throw; the returned string is filled before that
  // happens.
  TempFolder folder;
  const std::string path = (folder.path() / "archive.zip").string();
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) throw std::runtime_error("zipOpen64 failed");
  for (const ZipPart& part : parts) {
    zip_fileinfo info{};
    const int method = part.deflate ? Z_DEFLATED : 0;
    const int level = part.deflate ? Z_DEFAULT_COMPRESSION : 0;
    // The final 0 asks for no zip64 fields, so an entry must stay below 4 GiB, which the cast to
    // unsigned needs too. The chain stops at the first step that fails.
    if (zipOpenNewFileInZip64(zip, part.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, level, 0) !=
            ZIP_OK ||
        zipWriteInFileInZip(zip, part.data.data(), static_cast<unsigned>(part.data.size())) != ZIP_OK ||
        zipCloseFileInZip(zip) != ZIP_OK) {
      // The handle has no destructor, so it is closed by hand before the throw.
      zipClose(zip, nullptr);
      throw std::runtime_error("writing a zip entry failed");
    }
  }
  // Closing writes the central directory, without which readers find no entries, so it must come
  // before the file is read back.
  if (zipClose(zip, comment.empty() ? nullptr : comment.c_str()) != ZIP_OK) {
    throw std::runtime_error("zipClose failed");
  }
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string sheet_xml(const std::string& rows) {
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         "\n<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
         rows + "</sheetData></worksheet>";
}

// Each item is the inside of an <si>, such as "<t>roof</t>". Cells refer to items by position from
// 0, so a cell value of 1 means the second item.
inline std::string shared_strings_xml(const std::vector<std::string>& items) {
  std::string xml =
      R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
  for (const std::string& item : items) xml += "<si>" + item + "</si>";
  return xml + "</sst>";
}

// A workbook whose first sheet element points through its relationship to sheet_path (relative
// to xl/); shared strings only when given; extra parts added as they are.
inline std::string make_xlsx(const std::string& sheet, const std::optional<std::string>& shared_strings = std::nullopt,
                             const std::string& sheet_path = "worksheets/sheet1.xml",
                             const std::vector<ZipPart>& extra = {}) {
  // The first sheet, "Terms", has rId7, but the relationships list rId8 first. A reader that takes
  // the first relationship instead of following the id lands on worksheets/other.xml, which is
  // absent unless extra supplies it.
  std::vector<ZipPart> zip_parts = {
      {"[Content_Types].xml",
       R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
      {"xl/workbook.xml",
       R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
       R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
       R"(<sheet name="Terms" sheetId="1" r:id="rId7"/><sheet name="Other" sheetId="2" r:id="rId8"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
       R"(<Relationship Id="rId8" Type="worksheet" Target="worksheets/other.xml"/>)"
       R"(<Relationship Id="rId7" Type="worksheet" Target=")" +
           sheet_path + R"("/></Relationships>)"},
      {"xl/" + sheet_path, sheet},
  };
  // No relationship mentions this part, so a reader has to find it by its usual name.
  if (shared_strings) zip_parts.push_back({"xl/sharedStrings.xml", *shared_strings});
  zip_parts.insert(zip_parts.end(), extra.begin(), extra.end());
  return make_zip(zip_parts);
}

}  // namespace ferrowhistle::test

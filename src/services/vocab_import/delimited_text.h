#pragma once
// Delimited text (comma, semicolon or tab): records with double-quote quoting, the choice of
// delimiter, and the header row recognised by its column names.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/vocab_import/cell_row.h"

namespace ferrowhistle::vocab_import {

enum class HeaderRole : std::uint8_t { Term = 0, Alternatives = 1, Category = 2, Set = 3, Unknown = 255 };

// Records in order, each with the physical line it starts on. Quoted fields keep delimiters, line
// feeds and doubled quotes (as one); carriage returns outside quotes vanish; an unclosed quote runs
// to the end. Never fails.
std::vector<CellRow> parse_csv_records(std::string_view text, char delimiter);
// The same records handed over one at a time; their cells may be views of text, valid while the
// sink runs.
void for_each_csv_record(std::string_view text, char delimiter, const std::function<void(CellRow&&)>& sink);

// The first line that is not blank, without its trailing carriage returns; empty when none.
std::string_view first_content_line(std::string_view text);

// Tab when the line has one outside quotes, else the more frequent of semicolon and comma.
std::optional<char> guess_header_delimiter(std::string_view line);

// The cells of the line's first record.
std::vector<CellText> split_header_cells(std::string_view line, char delimiter);

// One role per cell, only when some cell names the term column.
std::optional<std::vector<HeaderRole>> classify_header_name(const std::vector<CellText>& cells);

// The suggested delimiter when the first content line split by it is a header.
std::optional<char> confirm_header_delimiter(std::optional<char> suggested, std::string_view text);

// The delimiter (tab, comma, semicolon) that splits most of the first 50 content lines alike.
std::optional<char> detect_delimiter(std::string_view text);

// A delimiter only when the text reads as a table without a header: none for anything that looks
// like a plain list, or when fewer than 90 percent of the sample records share a cell count.
std::optional<char> detect_headerless_delimiter(std::string_view text);

}  // namespace ferrowhistle::vocab_import

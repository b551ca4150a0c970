#pragma once
// One record of a table: a delimited-text record or a worksheet row.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ferrowhistle::vocab_import {

// A cell's text: its own, or a view of a string that the reader keeps alive while it hands the
// row over (a workbook's shared string), so that one string used in many cells is stored once.
class CellText {
 public:
  CellText() = default;
  CellText(std::string text) : text_(std::move(text)) {}
  CellText(const char* text) : text_(std::string(text)) {}
  static CellText shared(std::string_view text) {
    CellText cell;
    cell.text_ = text;
    return cell;
  }

  std::string_view view() const {
    return std::visit([](const auto& text) { return std::string_view(text); }, text_);
  }
  operator std::string_view() const { return view(); }
  // A copy that owns its text, for keeping past the reader's walk.
  CellText owned() const { return CellText(std::string(view())); }

  friend bool operator==(const CellText& a, const CellText& b) { return a.view() == b.view(); }
  friend std::ostream& operator<<(std::ostream& out, const CellText& cell) { return out << cell.view(); }

 private:
  std::variant<std::string, std::string_view> text_;
};

struct CellRow {
  std::uint64_t line = 0;       // the line where a record starts, or the worksheet row number
  std::vector<CellText> cells;  // by column: A is 0

  friend bool operator==(const CellRow&, const CellRow&) = default;
};

}  // namespace ferrowhistle::vocab_import

#pragma once
// A strict pull reader over JSON text for records that are built as they are read, without a
// document of the whole text. A fault throws JsonReadError; read_whole() turns it into the
// reader's message followed by " at line {} column {}" (both from 1) of the place reading stopped.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ferrowhistle::json_cursor {

struct JsonReadError : std::runtime_error {
  JsonReadError(std::string fault, std::size_t line, std::size_t column);
  // What is wrong, without the place that what() adds.
  std::string fault;
};

// What the next value is, judged from its first character.
enum class Kind { Object, Array, String, Number, Bool, Null, End, Invalid };

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  [[noreturn]] void fail(std::string message) const;

  Kind peek();
  std::size_t position() const { return pos_; }
  void seek(std::size_t pos) { pos_ = pos; }

  // Opening brackets: true when consumed, false when the next value is something else.
  bool open_object();
  bool open_array();
  // Moves to the next member of an open object: true with key set, false when it closed.
  // `first` is true before the first member and is cleared here.
  bool next_member(bool& first, std::string& key);
  // Moves to the next element of an open array: true when one follows, false when it closed.
  bool next_element(bool& first);

  std::string read_string(std::string_view expected);
  bool read_bool(std::string_view expected);
  std::int64_t read_i64(std::string_view expected);
  std::uint64_t read_u64(std::string_view expected, std::uint64_t max);
  double read_f64(std::string_view expected);
  // True (and consumed) when the next value is null.
  bool take_null();
  // Any value, held whole (members in their order).
  nlohmann::ordered_json read_any();
  void skip_value();

  // "invalid type: {the next value}, expected {expected}".
  [[noreturn]] void fail_type(std::string_view expected);
  // Only white space may be left.
  void expect_end();

 private:
  void skip_white_space();
  // After an opening bracket or a value: false at the closing bracket, true before the next item.
  bool next_item(bool& first, char close, std::string_view inside);
  void expect_literal(std::string_view word);
  std::string read_raw_string();
  // The number token at the cursor (consumed); integral when it has no fraction or exponent.
  std::string_view read_number_token(bool& integral);
  // An integral number token that fits Integer and is at most max.
  template <class Integer>
  Integer read_integer(std::string_view expected, Integer max);
  std::string describe_next();
  nlohmann::ordered_json read_any_value();
  void enter();

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

// Runs read over the whole text; the error is the message with its line and column.
template <class T, class Read>
std::expected<T, std::string> read_whole(std::string_view text, Read read) {
  Cursor cursor(text);
  try {
    T value = read(cursor);
    cursor.expect_end();
    return value;
  } catch (const JsonReadError& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace ferrowhistle::json_cursor

#pragma once
// Records read field by field from a json_cursor::Cursor, in object form (exact keys in any
// order, unknown keys skipped, a key twice refused, required keys checked at the close) or in
// array form (the fields in table order; fields with defaults may be left off at the end).
#include <fmt/format.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/json_cursor.h"

namespace ferrowhistle::json_record {

using json_cursor::Cursor;

template <class R>
struct Field {
  std::string_view key;
  bool required;
  void (*read)(Cursor&, R&);
};

// The names a record's failures use: "struct X" for a wrong type, "struct X with N elements"
// for a short array.
struct RecordNames {
  std::string_view wrong_type;
  std::string_view short_array;
};

template <class R>
void read_object_fields(Cursor& cursor, R& record, std::span<const Field<R>> fields) {
  std::vector<bool> seen(fields.size(), false);
  bool first = true;
  std::string key;
  while (cursor.next_member(first, key)) {
    std::size_t index = 0;
    while (index < fields.size() && fields[index].key != key) ++index;
    if (index == fields.size()) {
      cursor.skip_value();
      continue;
    }
    if (seen[index]) cursor.fail(fmt::format("duplicate field `{}`", key));
    seen[index] = true;
    fields[index].read(cursor, record);
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].required && !seen[i]) cursor.fail(fmt::format("missing field `{}`", fields[i].key));
  }
}

// Reads array-form fields after the opening bracket; `offset` counts values already taken.
template <class R>
void read_array_fields(Cursor& cursor, R& record, std::span<const Field<R>> fields, std::string_view short_array,
                       bool first = true, std::size_t offset = 0) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!cursor.next_element(first)) {
      // Fields can only be left off at the end: the first required one still due is the fault.
      for (std::size_t due = i; due < fields.size(); ++due) {
        if (fields[due].required) {
          cursor.fail(fmt::format("invalid length {}, expected {}", due + offset, short_array));
        }
      }
      return;
    }
    fields[i].read(cursor, record);
  }
  if (cursor.next_element(first)) cursor.fail("trailing characters");
}

template <class R>
R read_record(Cursor& cursor, std::span<const Field<R>> fields, RecordNames names) {
  R record{};
  if (cursor.open_object()) {
    read_object_fields(cursor, record, fields);
  } else if (cursor.open_array()) {
    read_array_fields(cursor, record, fields, names.short_array);
  } else {
    cursor.fail_type(names.wrong_type);
  }
  return record;
}

// A list whose elements are each read with read_element.
template <class T, class ReadElement>
std::vector<T> read_list(Cursor& cursor, ReadElement read_element) {
  if (!cursor.open_array()) cursor.fail_type("a sequence");
  std::vector<T> list;
  bool first = true;
  while (cursor.next_element(first)) list.push_back(read_element(cursor));
  return list;
}

}  // namespace ferrowhistle::json_record

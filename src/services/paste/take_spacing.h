#pragma once
// One space between a take and the text around the caret, so that a second dictation is never
// glued to the first: a space in front where the text before the caret ends in a word or in
// punctuation, and one behind where a word follows the caret. Never after white space, an opening
// bracket or quote or at the start of a field, and never in front of a take that begins with
// closing punctuation.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/focused_field.h"
#include "platform/synthetic_keys.h"
#include "services/paste/dictation_record.h"
#include "services/paste/paste_desk.h"

namespace ferrowhistle::paste {

// The text on either side of where a take goes: the last characters before it and the first one
// after it; empty where there is nothing or nothing is known.
struct CaretSides {
  std::string before;
  std::string after;
  bool operator==(const CaretSides&) const = default;
};

// The sides of the field's caret, or of the selection a take replaces.
CaretSides caret_sides(const platform::FocusedField& field);

// The last characters of a take as it went in: the next take's side where the field cannot be read.
std::string take_ending(std::string_view text);

// Where a take goes into `target`: the sides the field shows where it can be read; else, where the
// last dictation went to the same program and no more input was counted there since than the
// take's own shortcut presses (and no click, which may have moved the caret), that dictation's
// end; else nothing.
CaretSides sides_of_take(const std::optional<platform::FocusedField>& field, const std::optional<LastDictation>& last,
                         const TargetApp& target, const std::optional<platform::InputEventCounts>& counts_now);

// The take with the spaces its sides call for.
std::string spaced_take(std::string_view take, const CaretSides& sides);

}  // namespace ferrowhistle::paste

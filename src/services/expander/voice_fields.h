#pragma once
// Filling a spoken shortcut's fields from the words dictated after its name: values by label
// ("pulse 72") or by position (numbers fill the fields in order), with spoken words that move
// between fields, end the fields or take the last value back.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/expander/shortcut_fields.h"

namespace ferrowhistle::expander {

struct FieldFill {
  std::size_t consumed_end = 0;                    // text from the value start up to here leaves the transcript
  std::vector<std::optional<std::string>> values;  // one per field
};

// Reads text[value_start, limit) up to its first line feed. Nothing when no field was filled or
// skipped and no end of the fields was said: the caller then inserts every field as the blank.
std::optional<FieldFill> fill_shortcut_fields(std::string_view text, std::size_t value_start, std::size_t limit,
                                              const std::vector<FieldSpec>& fields);

}  // namespace ferrowhistle::expander

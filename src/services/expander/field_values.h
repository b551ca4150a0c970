#pragma once
// How a dictated value is written into its field: "120 over 80" as 120/80, "98 point 6" as 98.6,
// "95 percent" as 95%.
#include <string>
#include <string_view>

#include "services/expander/shortcut_fields.h"

namespace ferrowhistle::expander {

std::string write_field_value(std::string_view spoken, const FieldSpec& field);

}  // namespace ferrowhistle::expander

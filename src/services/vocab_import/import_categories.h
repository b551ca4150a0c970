#pragma once
// The category a word-list file gives a row, mapped onto the edition's categories.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::vocab_import {

// The value trimmed and lower-cased, looked up among the names people write for each category
// ("medicine" is "healthcare", "law" is "legal"), and kept only when the edition has that
// category. None for a value not in the table or a category the edition lacks.
std::optional<std::string> map_import_category(std::string_view value, const std::vector<std::string>& categories);

}  // namespace ferrowhistle::vocab_import

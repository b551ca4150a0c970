#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

namespace ferrowhistle::vocabulary {

// Optimal-string-alignment distance over bytes (insert, delete, substitute, swap two neighbours;
// a swapped pair is not edited again). None as soon as the distance must exceed the bound.
std::optional<std::size_t> bounded_edit_distance(std::string_view a, std::string_view b, std::size_t bound);

}  // namespace ferrowhistle::vocabulary

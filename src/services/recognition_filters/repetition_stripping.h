#pragma once
// Removes words or phrases repeated many times, sentences begun twice and long repeated runs,
// line by line. Every input gives a text; removals are logged.
#include <string>
#include <string_view>

namespace ferrowhistle::recognition_filters {

// Each line (split at line feeds, empty lines kept) through strip_repeats_and_false_starts.
std::string strip_repetitions_per_line(std::string_view text);

// One line with its repeats and false starts removed; a line where nothing fires comes back
// byte for byte.
std::string strip_repeats_and_false_starts(std::string_view line);

}  // namespace ferrowhistle::recognition_filters

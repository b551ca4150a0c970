#pragma once
// fw_word_count(x): the number of maximal runs of non-white-space characters of a TEXT value
// (Unicode White_Space; an invalid UTF-8 sequence is a word character); 0 for any other type.
#include <cstdint>
#include <string_view>

#include "services/database/database.h"

namespace ferrowhistle::database {

std::int64_t count_words(std::string_view text);

// Registers fw_word_count on the connection (UTF-8, deterministic).
Status register_word_count(Database& db);

}  // namespace ferrowhistle::database

#pragma once
// The tokenizer of the Library's index of one and two characters: a text gives every character and
// every pair of neighbouring characters it holds, each character replaced by its own lowercase
// mapping as the search folds what the user types. A query is one term, already folded, given
// whole. With the index keeping only which rows hold a token, a one- or two-character search is
// one lookup instead of a read of every text.
#include <string_view>

#include "services/database/database.h"

namespace ferrowhistle::database {

inline constexpr std::string_view kShortGramTokenizer = "fw_short_grams";

// Registers the tokenizer with the connection's full-text module; every connection that writes
// transcriptions or searches them needs it.
Status register_short_gram_tokenizer(Database& db);

}  // namespace ferrowhistle::database

#pragma once
// Reading a word-list file the user chose: refusing what is not a word list with one sentence,
// decoding its text, recognising its format and handing it to the matching parser.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "services/vocab_import/word_list_error.h"
#include "services/vocab_import/word_list_rows.h"

namespace ferrowhistle::vocab_import {

// The whole file (at most 200 MiB) read and parsed; categories are the edition's. Opens no
// database and shares nothing, so it can run on any thread.
std::expected<ParsedWordList, WordListError> read_word_list_file(const std::string& path,
                                                                 const std::vector<std::string>& categories);

// The same from the file's bytes; extension is the lower-cased text after the name's last ".".
std::expected<ParsedWordList, WordListError> parse_word_list_bytes(std::string_view bytes, std::string_view extension,
                                                                   const std::vector<std::string>& categories);

// The text after the last "." of the last path component, ASCII-lowercased; empty when the name
// has no ".", when its only "." is its first character, or when the name is "..".
std::string word_list_extension(std::string_view path);

}  // namespace ferrowhistle::vocab_import

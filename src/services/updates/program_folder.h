#pragma once
// The program's own folder: the only kind of folder an update replaces. The install lays the
// program out in a folder of its own (<prefix>/lib/ferrowhistle, with links in <prefix>/bin) and
// writes into it the list of what is the program's: kProgramFilesList, one name a line. Every
// update archive carries its own list. A folder that holds anything else, such as a bin folder
// shared with other programs, is never replaced: an update swaps and then deletes the whole
// folder.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ferrowhistle::updates {

inline constexpr std::string_view kProgramFilesList = "program-files.txt";

// Nothing when folder holds its list and, besides, only what the list names and the
// configuration files the program reads beside itself; otherwise the sentence saying why it is
// not replaced.
std::expected<void, std::string> check_program_folder(const std::filesystem::path& folder);

}  // namespace ferrowhistle::updates

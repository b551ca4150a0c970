#pragma once
// Owner-only folders and files for user data, so other accounts on the machine cannot read it.
#include <expected>
#include <filesystem>
#include <string>

namespace ferrowhistle::database {

// Creates the folder and its missing parents with mode 0700; an existing folder that grants
// group or other access is narrowed to 0700. The error is the system's text.
std::expected<void, std::string> create_private_folder(const std::filesystem::path& folder);

// Makes sure the file exists with mode 0600 (created empty when missing, narrowed when wider).
std::expected<void, std::string> prepare_private_file(const std::filesystem::path& file);

}  // namespace ferrowhistle::database

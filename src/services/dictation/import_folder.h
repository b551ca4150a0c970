#pragma once
// The folder the audio import dialog opens in: the folder the last picked file came from while it
// still exists, else the user's Music, Downloads or home folder, the first that exists.
#include <filesystem>
#include <optional>
#include <string_view>

#include "services/database/database.h"

namespace ferrowhistle::dictation {

inline constexpr std::string_view kImportFolderKey = "import_folder";

// remembered: the folder stored by remember_import_folder, if any.
std::filesystem::path import_dialog_folder(const std::optional<std::filesystem::path>& remembered);

// The remembered folder, or nothing when none is stored or it cannot be read.
std::optional<std::filesystem::path> remembered_import_folder(database::Database& db);

// Keeps the folder of a file the user picked; a path whose folder part is not a folder there now,
// or is longer than the system opens, is ignored.
database::Status remember_import_folder(database::Database& db, const std::filesystem::path& picked_file);

}  // namespace ferrowhistle::dictation

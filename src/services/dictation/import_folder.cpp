#include "services/dictation/import_folder.h"

#include <system_error>

#include "platform/paths.h"
#include "platform/user_folders.h"
#include "services/database/meta.h"

namespace ferrowhistle::dictation {
namespace {

bool is_folder(const std::filesystem::path& folder) {
  std::error_code error;
  return folder.is_absolute() && std::filesystem::is_directory(folder, error);
}

}  // namespace

std::filesystem::path import_dialog_folder(const std::optional<std::filesystem::path>& remembered) {
  using platform::user_folders::UserFolder;
  if (remembered && is_folder(*remembered)) return *remembered;
  for (const UserFolder which : {UserFolder::Music, UserFolder::Downloads}) {
    if (auto folder = platform::user_folders::user_folder(which); folder && is_folder(*folder)) return *folder;
  }
  // Without a home folder the dialog picks its own start.
  return platform::paths::home_folder().value_or(std::filesystem::path());
}

std::optional<std::filesystem::path> remembered_import_folder(database::Database& db) {
  auto stored = database::get_meta_value(db, kImportFolderKey);
  if (!stored || !*stored || (*stored)->empty()) return std::nullopt;
  return std::filesystem::path(**stored);
}

database::Status remember_import_folder(database::Database& db, const std::filesystem::path& picked_file) {
  const std::filesystem::path folder = picked_file.parent_path();
  if (!folder.is_absolute()) return {};
  return database::set_meta_value(db, kImportFolderKey, folder.string());
}

}  // namespace ferrowhistle::dictation

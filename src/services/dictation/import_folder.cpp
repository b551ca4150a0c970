#include "services/dictation/import_folder.h"

#include <climits>
#include <system_error>

#include "platform/paths.h"
#include "platform/user_folders.h"
#include "services/database/meta.h"

namespace ferrowhistle::dictation {
namespace {

// Longer than the system opens: a folder the dialog could never start in.
constexpr std::size_t kMaxFolderBytes = PATH_MAX;

bool is_folder(const std::filesystem::path& folder) {
  std::error_code error;
  return folder.is_absolute() && folder.native().size() < kMaxFolderBytes &&
         std::filesystem::is_directory(folder, error);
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
  // A value stored before folders were checked may be anything.
  if (!stored || !*stored || (*stored)->empty() || (*stored)->size() >= kMaxFolderBytes) return std::nullopt;
  return std::filesystem::path(**stored);
}

database::Status remember_import_folder(database::Database& db, const std::filesystem::path& picked_file) {
  const std::filesystem::path folder = picked_file.parent_path();
  // Every later dialog reads it back, so only a folder that is there now is kept.
  if (!is_folder(folder)) return {};
  return database::set_meta_value(db, kImportFolderKey, folder.string());
}

}  // namespace ferrowhistle::dictation

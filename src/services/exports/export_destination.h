#pragma once
// Where an export may be written: inside one of the user's own folders, never through a link.
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace ferrowhistle::exports {

inline constexpr std::string_view kChooseFolder = "Choose a folder for the export.";
inline constexpr std::string_view kOutsideAllowedFolders =
    "Save the export in your Downloads, Desktop or Documents folder.";
inline constexpr std::string_view kChooseOtherName = "Choose a different file name for the export.";

// Nothing when file may be written, else the sentence for the user. Only an absolute path with a
// parent folder is considered. The parent folder and every allowed folder are compared after
// resolving "..", "." and symbolic links, whole component by whole component; an allowed folder
// that cannot be resolved is skipped. A file that exists as a symbolic link is refused. Writes
// nothing.
std::optional<std::string> check_export_destination(const std::filesystem::path& file,
                                                    std::span<const std::filesystem::path> allowed_folders);

// The parent folder of file resolved to its real path, or the check's sentence. Callers that
// write use this folder, so that what was checked is what is written to.
std::optional<std::string> resolve_export_folder(const std::filesystem::path& file,
                                                 std::span<const std::filesystem::path> allowed_folders,
                                                 std::filesystem::path& resolved_folder);

}  // namespace ferrowhistle::exports

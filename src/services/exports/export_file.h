#pragma once
// Writing an export text the pages produced to the file the user picked.
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace ferrowhistle::exports {

inline constexpr std::string_view kExportExtensionMessage =
    "Exports must be saved as a .json, .csv, .txt, .md, .srt or .vtt file.";

// True when the last component is a plain name whose extension is json, csv, txt, md, srt or vtt
// in any ASCII letter case (".json" alone has no extension).
bool has_export_extension(const std::filesystem::path& file);

// Checks the extension, then the folder (see exports::check_export_destination), then writes
// content. The bytes go to an unnamed file in the destination's folder that gets a name only once
// complete and is then renamed over the destination, so neither a failed write nor a crash leaves
// a truncated export or a visible temporary behind. Where the file system has no unnamed files a
// hidden ".<name>.<12 hex digits>.part" stands in; such leftovers of an interrupted export, older
// than a minute, are removed from the folder by the next export there, and those no running export
// holds by the next start (see named_temporaries.h).
std::expected<void, std::string> write_export_file(const std::filesystem::path& file, std::string_view content,
                                                   std::span<const std::filesystem::path> allowed_folders);

// Whether path (absolute) names a hidden temporary of an export by its naming.
bool is_named_temporary(const std::filesystem::path& path);

// Who may read a written file: everyone the process's umask allows, or its owner alone (for
// files that hold the user's data whole, such as backups).
enum class FileAccess { Shared, OwnerOnly };

// The write behind write_export_file for a folder that was already checked and resolved: the whole
// content under a fresh name in folder, synced, then renamed over folder / name. On failure the
// system's error number; an existing file of that name is then left as it was.
std::expected<void, int> replace_file_in_folder(const std::filesystem::path& folder, const std::string& name,
                                                std::string_view content, FileAccess access = FileAccess::Shared);

// Writes a file's content in pieces through put (which answers 0 or the system's error number) and
// answers the first failure, so that a large content is never held whole.
using PutPiece = std::function<int(std::string_view)>;
using ContentWriter = std::function<int(const PutPiece& put)>;
// The same write for content made while it is written.
std::expected<void, int> replace_file_in_folder(const std::filesystem::path& folder, const std::string& name,
                                                const ContentWriter& content, FileAccess access);

// What the user is told when saving file failed with the system's error number: one sentence
// saying what to do. The system's text goes to the log.
std::string save_failure(const std::filesystem::path& file, int error);

}  // namespace ferrowhistle::exports

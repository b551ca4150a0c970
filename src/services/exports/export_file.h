#pragma once
// Writing an export text the pages produced to the file the user picked.
#include <expected>
#include <filesystem>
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
// content. The bytes go to a new file beside the destination that is renamed over it once
// complete, so a failed write never leaves a truncated or half-written export behind.
std::expected<void, std::string> write_export_file(const std::filesystem::path& file, std::string_view content,
                                                   std::span<const std::filesystem::path> allowed_folders);

}  // namespace ferrowhistle::exports

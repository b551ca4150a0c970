#pragma once
// Which reader a file goes to, decided by its name's extension; the types users commonly try and
// that cannot be read are refused with a hint of what to do instead.
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "services/file_import/file_import_error.h"

namespace ferrowhistle::file_import {

enum class FileReader { Wav, General };

// The lowercased extension of the path's last component; empty when there is none (no full
// stop, a name beginning with its only full stop, "..", or an extension that is not UTF-8).
std::string file_extension(const std::filesystem::path& path);

// The extensions of the files the readers really decode, as the import dialog and the drop area
// offer them. An .opus name passes reader_for_extension but its decoder is missing, so it is not
// offered.
std::span<const std::string_view> readable_extensions();

// The reader for a lowercased extension, or the Unsupported refusal.
std::expected<FileReader, FileImportError> reader_for_extension(const std::string& extension);

}  // namespace ferrowhistle::file_import

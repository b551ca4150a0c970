#pragma once
// Fetching one named entry from a zip archive held in memory: workbooks and Word documents are
// zip archives of XML files. Stored and deflated entries only, no ZIP64; sizes and methods come
// from the central directory.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::vocab_import {

enum class ZipError {
  Damaged,                 // a structure outside the archive, a wrong signature, a deflate error
  NotFound,                // no end-of-central-directory record, no entries, or no such entry
  UnsupportedCompression,  // neither stored nor deflated
};

// The short text callers embed in their own messages: "damaged", "not a Word document" or
// "uses an unsupported compression".
std::string_view display(ZipError error);

inline constexpr std::uint64_t kZipEntryLimit = 64ull * 1024 * 1024;

// The entry's bytes, at most limit of them: a larger entry is cut at the limit without an error,
// so a caller that must know passes a limit one above its maximum. Names compare byte for byte.
std::expected<std::string, ZipError> read_zip_entry(std::string_view archive, std::string_view name,
                                                    std::uint64_t limit);

// The entry read with a limit of 64 MiB as UTF-8, each invalid sequence replaced by U+FFFD;
// none on any error.
std::optional<std::string> read_zip_entry_text(std::string_view archive, std::string_view name);

}  // namespace ferrowhistle::vocab_import

#pragma once
// What an import takes on: the sample rates recordings are made at, and a length whose samples at
// 16 kHz fit in memory. A header may state anything, and a small compressed file may decode to
// days of silence; past these bounds the import stops with a sentence instead of running out of
// memory.
#include <cstdint>
#include <optional>

#include "services/file_import/file_import_error.h"

namespace ferrowhistle::file_import {

inline constexpr std::uint32_t kLowestRate = 1'000;
inline constexpr std::uint32_t kHighestRate = 768'000;
// Held at 16 kHz as 32-bit floats: about 2.8 GB.
inline constexpr std::uint64_t kLongestImportHours = 12;

// The refusal of a rate outside the bounds, as the given kind; none for a rate within them.
std::optional<FileImportError> rate_refused(std::uint32_t rate, FileImportErrorKind kind);

// The most frames at `rate` an import holds.
constexpr std::uint64_t most_frames(std::uint32_t rate) { return kLongestImportHours * 3600 * rate; }

FileImportError too_long();

}  // namespace ferrowhistle::file_import

/*
 * Builds the errors for a rate or a length out of bounds; the length itself is compared by the
 * caller, against most_frames.
 */
#include "services/file_import/import_bounds.h"

#include <fmt/format.h>

namespace ferrowhistle::file_import {

// Both limits are allowed: 1000 Hz passes, while 999 and 0 are refused.
std::optional<FileImportError> rate_refused(std::uint32_t rate, FileImportErrorKind kind) {
  if (rate >= kLowestRate && rate <= kHighestRate) return std::nullopt;
  return FileImportError{kind, fmt::format("a sample rate of {} Hz is outside the {} to {} Hz recordings are made at",
                                           rate, kLowestRate, kHighestRate)};
}

FileImportError too_long() {
  return FileImportError{FileImportErrorKind::TooLong,
                         fmt::format("the sound lasts longer than the {} hours an import holds", kLongestImportHours)};
}

}  // namespace ferrowhistle::file_import

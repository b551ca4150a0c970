#pragma once
// The Library's export, read from the database a piece at a time (its lock is let go between
// pieces, so a dictation can be saved meanwhile) and written into the file as it is read: a
// library of any size is exported without being held whole.
#include <filesystem>
#include <span>
#include <string>

#include "services/app_state/app_state.h"
#include "services/library/library_pages.h"
#include "services/record_exports/export_run.h"
#include "services/record_exports/library_formats.h"

namespace ferrowhistle::record_exports {

struct ExportPlace {
  std::filesystem::path file;
  std::span<const std::filesystem::path> allowed_folders;
};

struct LibraryExport {
  LibraryFormat format = LibraryFormat::Text;
  library::LibraryView view;
  DatePattern dates;
  std::string exported_at;
};

std::expected<ExportOutcome, std::string> export_library(const DatabaseSlot& db, ExportControl& control,
                                                         platform::Shell& shell, const ExportPlace& place,
                                                         const LibraryExport& request);

}  // namespace ferrowhistle::record_exports

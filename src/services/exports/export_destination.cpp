/*
 * Decides whether an export may go to a chosen path through a chain of refusals, each returning a
 * sentence: path shape, parent folder, allowed folders, then the file name itself. An empty result
 * means accepted, and only then is the output folder set. The parent must already exist, because
 * canonical fails on a missing path.
 */
#include "services/exports/export_destination.h"

#include <system_error>

#include "core/log.h"
#include "util/file_sentences.h"

namespace ferrowhistle::exports {
namespace {

namespace fs = std::filesystem;

constexpr log::Logger kLog{"ferrowhistle::services::exports"};

// Walks both paths in step: base /home/u/Documents accepts itself and /home/u/Documents/x, but not
// /home/u/Documents2, which a string prefix test would let in.
bool lies_within(const fs::path& folder, const fs::path& base) {
  auto inner = folder.begin();
  for (auto outer = base.begin(); outer != base.end(); ++outer, ++inner) {
    if (outer->empty()) continue;  // a trailing separator of the base
    if (inner == folder.end() || *inner != *outer) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> resolve_export_folder(const fs::path& file, std::span<const fs::path> allowed_folders,
                                                 fs::path& resolved_folder) {
  const fs::path parent = file.parent_path();
  // A relative path would land wherever the program happens to run from, which nobody chose.
  if (parent.empty() || !file.has_relative_path() || !file.is_absolute()) return std::string(kChooseFolder);

  std::error_code error;
  const fs::path real_parent = fs::canonical(parent, error);
  if (error) {
    kLog.warn("Could not open the chosen folder {}: {}", parent.string(), error.message());
    return std::string(file_sentences::saving(error.value()));
  }

  bool inside = false;
  for (const fs::path& allowed : allowed_folders) {
    // Kept apart from error so one missing folder doesn't end the search; if none resolves, the
    // export is refused.
    std::error_code ignored;
    const fs::path real_allowed = fs::canonical(allowed, ignored);
    if (ignored) continue;
    if (lies_within(real_parent, real_allowed)) {
      inside = true;
      break;
    }
  }
  if (!inside) return std::string(kOutsideAllowedFolders);

  std::error_code status_error;
  // symlink_status looks at the name itself, not a link's target, so a dangling link is refused
  // too, while an unused name passes.
  if (fs::is_symlink(fs::symlink_status(file, status_error))) return std::string(kChooseOtherName);

  resolved_folder = real_parent;
  return std::nullopt;
}

std::optional<std::string> check_export_destination(const fs::path& file, std::span<const fs::path> allowed_folders) {
  fs::path ignored;
  return resolve_export_folder(file, allowed_folders, ignored);
}

}  // namespace ferrowhistle::exports

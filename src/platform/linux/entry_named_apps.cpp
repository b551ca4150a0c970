/*
 * Replaces the program names a wrapped DesktopApps reports with those of their desktop entries.
 * EntryNamedApps asks the wrapped object first and passes a name it gets to name_of, which answers
 * from a map kept until a folder's modification time changes.
 */
#include "platform/linux/entry_named_apps.h"

#include <utility>

#include "platform/linux/desktop_entries.h"

namespace ferrowhistle::platform {
namespace fs = std::filesystem;

DesktopEntryNames::DesktopEntryNames(std::vector<fs::path> folders) : folders_(std::move(folders)) {}

std::vector<std::optional<fs::file_time_type>> DesktopEntryNames::folder_times() const {
  std::vector<std::optional<fs::file_time_type>> times;
  times.reserve(folders_.size());
  for (const fs::path& folder : folders_) {
    std::error_code error;
    const auto time = fs::last_write_time(folder, error);
    // A folder whose time cannot be read is nullopt, so its later appearance counts as a change.
    times.push_back(error ? std::nullopt : std::optional(time));
  }
  return times;
}

std::string DesktopEntryNames::name_of(const std::string& reported) {
  const std::scoped_lock lock(mutex_);
  // The times are taken before the lookup, so a folder that changes during one is noticed by the
  // next call.
  if (auto times = folder_times(); times != seen_times_) {
    names_.clear();
    seen_times_ = std::move(times);
  }
  if (const auto known = names_.find(reported); known != names_.end()) return known->second;
  // A name without an entry is kept as itself, which spares searching the folders for it again.
  std::string name = desktop_entry_name(reported, folders_).value_or(reported);
  names_.emplace(reported, name);
  return name;
}

EntryNamedApps::EntryNamedApps(std::unique_ptr<DesktopApps> apps, std::shared_ptr<DesktopEntryNames> names)
    : apps_(std::move(apps)), names_(std::move(names)) {}

std::optional<RunningApp> EntryNamedApps::frontmost() {
  auto front = apps_->frontmost();
  if (front) front->name = names_->name_of(front->name);
  return front;
}

std::optional<std::string> EntryNamedApps::running_app_name(std::int64_t pid) {
  auto name = apps_->running_app_name(pid);
  if (name) *name = names_->name_of(*name);
  return name;
}

}  // namespace ferrowhistle::platform

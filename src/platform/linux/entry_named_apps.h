#pragma once
// Running programs named as their desktop entries name them: a window whose class is
// "Gtk_field.py" shows as the entry's "Claim Notes" where an entry matches it, in the pill, the
// Library and everywhere else the program in front is named. Without a matching entry the
// desktop's own name stays.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/desktop_apps.h"

namespace ferrowhistle::platform {

// The entries' names, looked up once per reported name and looked up again once an entry folder
// changes (a program installed or removed). Safe from any thread.
class DesktopEntryNames {
 public:
  explicit DesktopEntryNames(std::vector<std::filesystem::path> folders);

  std::string name_of(const std::string& reported);

 private:
  std::vector<std::optional<std::filesystem::file_time_type>> folder_times() const;

  std::vector<std::filesystem::path> folders_;
  std::mutex mutex_;
  std::vector<std::optional<std::filesystem::file_time_type>> seen_times_;
  std::unordered_map<std::string, std::string> names_;
};

class EntryNamedApps final : public DesktopApps {
 public:
  EntryNamedApps(std::unique_ptr<DesktopApps> apps, std::shared_ptr<DesktopEntryNames> names);

  std::optional<RunningApp> frontmost() override;
  std::optional<std::string> running_app_name(std::int64_t pid) override;
  void activate(std::int64_t pid) override { apps_->activate(pid); }
  bool wait_for_front_change(const std::stop_token& stop) override { return apps_->wait_for_front_change(stop); }

 private:
  std::unique_ptr<DesktopApps> apps_;
  std::shared_ptr<DesktopEntryNames> names_;
};

}  // namespace ferrowhistle::platform

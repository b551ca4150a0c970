#pragma once
// Where sway puts one of the program's windows. A Wayland program picks no place for its windows,
// and sway opens a floating one in the middle of the screen; asked over its IPC socket, sway puts
// the window where the program would have, each time it shows the window.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace ferrowhistle::platform {

class SwayWindowPlacement {
 public:
  // Nothing when no sway answers on `socket` (else on $SWAYSOCK).
  static std::unique_ptr<SwayWindowPlacement> open(const std::filesystem::path& socket = {});

  // The program's window titled `title` floats with its top-left corner at (x, y) of the desktop's
  // layout (logical points): from now on whenever sway shows it, and at once when it is shown.
  // False when sway did not take the rule. Callable from any thread.
  bool place(std::string_view title, int x, int y);

 private:
  explicit SwayWindowPlacement(std::filesystem::path socket) : socket_(std::move(socket)) {}
  std::filesystem::path socket_;
  std::mutex mutex_;
  // The place each window's rule gives: sway keeps its rules, so one is added only for a new place.
  std::map<std::string, std::pair<int, int>, std::less<>> ruled_;
};

// The criteria that pick this process's window titled `title` (exactly), in sway's command syntax.
std::string sway_window_criteria(long pid, std::string_view title);

}  // namespace ferrowhistle::platform

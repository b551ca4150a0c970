#pragma once
// A private headless sway for one test: its own runtime folder, no X11, no input devices; the
// Wayland socket's full path is what clients are given. Stopped at the end.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_folder.h"

namespace ferrowhistle::testing {

class HeadlessSway {
 public:
  HeadlessSway();
  ~HeadlessSway();
  HeadlessSway(const HeadlessSway&) = delete;
  HeadlessSway& operator=(const HeadlessSway&) = delete;

  // Whether sway is installed at all; the tests that need it skip only when it is not.
  static bool installed();
  bool running() const { return !socket_.empty(); }
  // The full path of the Wayland socket (a WAYLAND_DISPLAY value).
  const std::string& socket() const { return socket_; }
  // A runtime folder of the test's own for the clients.
  std::filesystem::path client_runtime() const { return folder_.path() / "client"; }
  // Points this process at the compositor: its display, its IPC socket and a runtime folder of the
  // clients' own, with Qt programs started from here on Wayland and no X display.
  void use() const;
  // The compositor's answer to `swaymsg -t TYPE`, or nothing.
  std::optional<std::string> message(const std::string& type) const;
  // Ends the compositor now, as when the desktop session ends.
  void stop();

 private:
  test::TempFolder folder_;
  pid_t pid_ = -1;
  std::string socket_;
  std::string ipc_socket_;
};

// The compositor tells the client with this process id has the keyboard focus.
bool sway_focuses(const HeadlessSway& sway, pid_t pid);
// Asks the compositor to give the keyboard focus to the client with this process id.
bool sway_focus(const HeadlessSway& sway, pid_t pid);

}  // namespace ferrowhistle::testing

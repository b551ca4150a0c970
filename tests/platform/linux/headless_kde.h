#pragma once
// A private KDE Plasma desktop for a test program: a headless KWin with its shortcut settings, the
// desktop portal with KDE's back end and the accessibility bus, all on a session bus of its own
// that reads only this desktop's own service files (the machine's installed services never answer
// in their place). KWin runs as a copy without its file capability, which this machine's
// capability bounding set refuses to start. Stopped at the end, with everything the bus started.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_folder.h"

namespace ferrowhistle::testing {

class HeadlessKde {
 public:
  // Why it cannot run here (a package missing), or nothing.
  static std::optional<std::string> missing();

  HeadlessKde();
  ~HeadlessKde();
  HeadlessKde(const HeadlessKde&) = delete;
  HeadlessKde& operator=(const HeadlessKde&) = delete;

  bool running() const { return !socket_.empty() && !bus_.empty(); }
  // The full path of KWin's Wayland socket (a WAYLAND_DISPLAY value) and the bus's address.
  const std::string& socket() const { return socket_; }
  const std::string& bus() const { return bus_; }
  // Points this process at the desktop: its display, bus, runtime folder and desktop name, with Qt
  // programs started from here on Wayland.
  void use() const;
  // A folder of the test's own.
  std::filesystem::path folder() const { return folder_.path(); }

 private:
  test::TempFolder folder_;
  pid_t bus_pid_ = -1;
  pid_t kwin_pid_ = -1;
  std::string socket_;
  std::string bus_;
};

}  // namespace ferrowhistle::testing

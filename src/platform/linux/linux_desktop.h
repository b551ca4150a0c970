#pragma once
// The one place that chooses how the program reaches this desktop: X11, the desktop portal, the
// compositor's own protocols or the accessibility bus, each facility real where the session offers
// it and unavailable where it does not. What the windows' toolkit provides comes in from the shell.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/display_session.h"
#include "platform/linux/document_reader/child_document_readers.h"
#include "platform/linux/portal/portal_global_shortcuts.h"

namespace ferrowhistle::platform {

// What the shell brings: its windows and the facilities made with its toolkit.
struct ShellFacilities {
  Shell& shell;
  Dialogs& dialogs;
  AppIcons& app_icons;
  LaunchAtLogin& launch_at_login;
  // The toolkit's clipboard, which the desktop may let reach other programs only from a focused
  // window (`needs_focus`).
  std::function<std::unique_ptr<Clipboard>()> window_clipboard;
  bool window_clipboard_needs_focus = false;
};

struct LinuxDesktopRequest {
  DisplaySession session = DisplaySession::None;
  std::string current_desktop;  // XDG_CURRENT_DESKTOP
  DesktopShortcutName name;     // the program's desktop file name and its name for people
  // The shortcuts a desktop portal binds, with the program's preferred chords.
  std::vector<PortalShortcut> portal_shortcuts;
  // Where the portal keeps its grant of the keyboard (none: no portal keyboard), and the secret
  // store's file where no secret service runs.
  std::optional<std::filesystem::path> app_data_folder;
  std::filesystem::path secrets_folder;
  DocumentReaderLaunch document_reader;
  // The sound system opened already (at a press during the start); none: opened here.
  std::shared_ptr<AudioInputHost> audio;
};

// Which way each choice went, for the log and the tests.
struct DesktopRoutes {
  std::string shortcuts;  // "desktop portal", "x11", "unavailable"
  std::string keys;       // "desktop portal", "virtual keyboard", "x11", "unavailable"
  std::string clipboard;  // "data control", "desktop portal", "window"
  bool document_reading = false;
};

class LinuxDesktop {
 public:
  // What it owns, defined where it is opened.
  struct Owned;
  ~LinuxDesktop();
  LinuxDesktop(const LinuxDesktop&) = delete;
  LinuxDesktop& operator=(const LinuxDesktop&) = delete;

  Desktop& desktop() { return *desktop_; }
  const DesktopRoutes& routes() const { return routes_; }

 private:
  friend std::unique_ptr<LinuxDesktop> open_linux_desktop(const ShellFacilities&, const LinuxDesktopRequest&);
  LinuxDesktop();
  std::unique_ptr<Owned> owned_;
  DesktopRoutes routes_;
  std::unique_ptr<Desktop> desktop_;  // last: it points into what is owned
};

std::unique_ptr<LinuxDesktop> open_linux_desktop(const ShellFacilities& shell, const LinuxDesktopRequest& request);

}  // namespace ferrowhistle::platform

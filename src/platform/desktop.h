#pragma once
// The desktop's facilities as the core uses them, chosen once: at start-up by the Linux desktop
// (linux/linux_desktop.h), in tests from in-memory pieces. Each one is the real facility or its
// unavailable stand-in, which fails plainly; none is ever missing.
#include <memory>

namespace ferrowhistle::platform {

// Which kind of graphical session it is (platform/display_session.h).
enum class DisplaySession;
// What a desktop offers (platform/desktop_facilities.h).
struct DesktopFacilities;

class Shell;
class GlobalShortcuts;
class DesktopApps;
class Dialogs;
class LaunchAtLogin;
class Accessibility;
class AudioInputHost;
class FolderOpener;
class AppIcons;
class Clipboard;
class SyntheticKeys;
class InputEventCounters;
class FocusedFieldReader;
class SettingsLinks;
class InputMonitor;
class PdfReader;
class PictureReader;
class SecretStore;
class ProgramLauncher;
class CustomShortcuts;
class Notifications;

class Desktop {
  struct Unavailable;
  // First: the references below may point into it.
  std::unique_ptr<Unavailable> unavailable_;

 public:
  Desktop(Shell& shell, const DesktopFacilities& offered);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  Shell& shell;
  GlobalShortcuts& shortcuts;
  DesktopApps& apps;
  Dialogs& dialogs;
  LaunchAtLogin& launch_at_login;
  Accessibility& accessibility;
  AudioInputHost& audio;
  FolderOpener& folders;
  AppIcons& app_icons;
  Clipboard& clipboard;
  SyntheticKeys& keys;
  InputEventCounters& input_events;
  FocusedFieldReader& fields;
  SettingsLinks& settings_links;
  InputMonitor& input_monitor;
  SecretStore& secrets;
  ProgramLauncher& launcher;
  // Where the desktop's portal types into whatever has the focus: the accessibility bus's programs,
  // which name the focused one (none elsewhere).
  DesktopApps& focused_programs;
  // The desktop's own custom shortcuts (GNOME), where the program may add its command lines.
  CustomShortcuts& custom_shortcuts;
  // Queued: showing a notice never waits for the desktop.
  Notifications& notifications;
  // Without the document reading helper there are none, and each PDF or picture says it cannot be
  // read on this computer.
  PdfReader* pdfs;
  PictureReader* pictures;
  // The kind of graphical session the desktop was chosen for.
  DisplaySession session;
  // Whether the desktop keeps custom shortcuts the program may add to.
  bool offers_custom_shortcuts;
  // The keys reach native Wayland programs too (the compositor's virtual keyboard), which take no
  // text from this program's clipboard unless they have the focus.
  bool keys_reach_wayland;
};

}  // namespace ferrowhistle::platform

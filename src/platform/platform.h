#pragma once
// The desktop facilities the core uses, gathered once at start-up (Linux) or by a test (memory).
namespace ferrowhistle::platform {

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
class TextRecognizer;
class SecretStore;
class ProgramLauncher;
class CustomShortcuts;
class Notifications;

struct Platform {
  Shell* shell = nullptr;
  GlobalShortcuts* shortcuts = nullptr;
  DesktopApps* apps = nullptr;
  Dialogs* dialogs = nullptr;
  LaunchAtLogin* launch_at_login = nullptr;
  Accessibility* accessibility = nullptr;
  AudioInputHost* audio = nullptr;
  FolderOpener* folders = nullptr;
  AppIcons* app_icons = nullptr;
  Clipboard* clipboard = nullptr;
  SyntheticKeys* keys = nullptr;
  InputEventCounters* input_events = nullptr;
  FocusedFieldReader* fields = nullptr;
  SettingsLinks* settings_links = nullptr;
  InputMonitor* input_monitor = nullptr;
  PdfReader* pdfs = nullptr;
  PictureReader* pictures = nullptr;
  TextRecognizer* recognizer = nullptr;
  SecretStore* secrets = nullptr;
  ProgramLauncher* launcher = nullptr;
  // Where the desktop's portal types into whatever has the focus: the accessibility bus's programs,
  // which name the focused one (nothing elsewhere).
  DesktopApps* focused_programs = nullptr;
  // The desktop's own custom shortcuts (GNOME), where the program may add its command lines.
  CustomShortcuts* custom_shortcuts = nullptr;
  // Queued: showing a notice never waits for the desktop.
  Notifications* notifications = nullptr;
  // The keys reach native Wayland programs too (the compositor's virtual keyboard), which take no
  // text from this program's clipboard unless they have the focus.
  bool keys_reach_wayland = false;
};

}  // namespace ferrowhistle::platform

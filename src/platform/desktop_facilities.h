#pragma once
// What a desktop builder hands to the desktop (platform/desktop.h): the Linux desktop at start-up,
// tests from in-memory pieces.
#include "platform/desktop.h"
#include "platform/display_session.h"

namespace ferrowhistle::platform {

// What a desktop offers; whatever is left out is unavailable.
struct DesktopFacilities {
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
  SecretStore* secrets = nullptr;
  ProgramLauncher* launcher = nullptr;
  DesktopApps* focused_programs = nullptr;
  CustomShortcuts* custom_shortcuts = nullptr;
  Notifications* notifications = nullptr;
  DisplaySession session = DisplaySession::None;
  bool keys_reach_wayland = false;
};

}  // namespace ferrowhistle::platform

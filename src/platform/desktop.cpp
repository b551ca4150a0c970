#include "platform/desktop.h"
#include "platform/desktop_facilities.h"

#include "platform/unavailable_desktop.h"

namespace ferrowhistle::platform {

struct Desktop::Unavailable {
  UnavailableGlobalShortcuts shortcuts;
  UnavailableDesktopApps apps;
  UnavailableDialogs dialogs;
  UnavailableLaunchAtLogin launch_at_login;
  UnavailableAccessibility accessibility;
  UnavailableAudioInput audio;
  UnavailableFolderOpener folders;
  UnavailableAppIcons app_icons;
  UnavailableClipboard clipboard;
  UnavailableSyntheticKeys keys;
  UnavailableInputEventCounters input_events;
  UnavailableFocusedFieldReader fields;
  UnavailableSettingsLinks settings_links;
  UnavailableInputMonitor input_monitor;
  UnavailableSecretStore secrets;
  UnavailableProgramLauncher launcher;
  UnavailableDesktopApps focused_programs;
  UnavailableCustomShortcuts custom_shortcuts;
  UnavailableNotifications notifications;
};

namespace {

template <class Facility>
Facility& offered_or(Facility* offered, Facility& unavailable) {
  return offered != nullptr ? *offered : unavailable;
}

}  // namespace

// Members are initialised in the order the header declares them, so unavailable_ must stay ahead
// of the references bound into it. Whether custom shortcuts are offered is read from the pointer,
// since the bound reference no longer tells.
Desktop::Desktop(Shell& shell_of_windows, const DesktopFacilities& offered)
    : unavailable_(std::make_unique<Unavailable>()),
      shell(shell_of_windows),
      shortcuts(offered_or<GlobalShortcuts>(offered.shortcuts, unavailable_->shortcuts)),
      apps(offered_or<DesktopApps>(offered.apps, unavailable_->apps)),
      dialogs(offered_or<Dialogs>(offered.dialogs, unavailable_->dialogs)),
      launch_at_login(offered_or<LaunchAtLogin>(offered.launch_at_login, unavailable_->launch_at_login)),
      accessibility(offered_or<Accessibility>(offered.accessibility, unavailable_->accessibility)),
      audio(offered_or<AudioInputHost>(offered.audio, unavailable_->audio)),
      folders(offered_or<FolderOpener>(offered.folders, unavailable_->folders)),
      app_icons(offered_or<AppIcons>(offered.app_icons, unavailable_->app_icons)),
      clipboard(offered_or<Clipboard>(offered.clipboard, unavailable_->clipboard)),
      keys(offered_or<SyntheticKeys>(offered.keys, unavailable_->keys)),
      input_events(offered_or<InputEventCounters>(offered.input_events, unavailable_->input_events)),
      fields(offered_or<FocusedFieldReader>(offered.fields, unavailable_->fields)),
      settings_links(offered_or<SettingsLinks>(offered.settings_links, unavailable_->settings_links)),
      input_monitor(offered_or<InputMonitor>(offered.input_monitor, unavailable_->input_monitor)),
      secrets(offered_or<SecretStore>(offered.secrets, unavailable_->secrets)),
      launcher(offered_or<ProgramLauncher>(offered.launcher, unavailable_->launcher)),
      focused_programs(offered_or<DesktopApps>(offered.focused_programs, unavailable_->focused_programs)),
      custom_shortcuts(offered_or<CustomShortcuts>(offered.custom_shortcuts, unavailable_->custom_shortcuts)),
      notifications(offered_or<Notifications>(offered.notifications, unavailable_->notifications)),
      pdfs(offered.pdfs),
      pictures(offered.pictures),
      session(offered.session),
      offers_custom_shortcuts(offered.custom_shortcuts != nullptr),
      keys_reach_wayland(offered.keys_reach_wayland) {}

// Defaulted here, where Unavailable is complete: unique_ptr cannot delete an incomplete type.
Desktop::~Desktop() = default;

}  // namespace ferrowhistle::platform

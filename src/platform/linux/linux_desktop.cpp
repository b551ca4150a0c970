#include "platform/linux/linux_desktop.h"

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/log.h"
#include "platform/desktop_facilities.h"
#include "platform/layered_desktop_apps.h"
#include "platform/linux/atspi/atspi_desktop_apps.h"
#include "platform/linux/atspi/atspi_focused_field.h"
#include "platform/linux/audio_input_portaudio.h"
#include "platform/linux/dbus_notifications.h"
#include "platform/linux/desktop_entries.h"
#include "platform/linux/desktop_secret_store.h"
#include "platform/linux/desktop_settings_links.h"
#include "platform/linux/entry_named_apps.h"
#include "platform/linux/gnome_custom_shortcuts.h"
#include "platform/linux/open_folder_xdg.h"
#include "platform/linux/portal/late_portal_shortcuts.h"
#include "platform/linux/portal/portal_synthetic_keys.h"
#include "platform/linux/process_relaunch.h"
#include "platform/linux/wayland/sway_desktop_apps.h"
#include "platform/linux/wayland/wayland_data_control_clipboard.h"
#include "platform/linux/wayland/wayland_virtual_keyboard.h"
#include "platform/linux/x11/x11_accessibility.h"
#include "platform/linux/x11/x11_desktop_apps.h"
#include "platform/linux/x11/x11_global_shortcuts.h"
#include "platform/linux/x11/x11_input_events.h"
#include "platform/linux/x11/x11_input_monitor.h"
#include "platform/linux/x11/x11_synthetic_keys.h"
#include "platform/notice_sender.h"
#include "platform/routed_synthetic_keys.h"
#include "platform/unavailable_desktop.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::desktop"};

// An X11 facility opened as `real`, or its unavailable stand-in where the session has no X display
// for it; `route`, when given, names which.
template <class Wanted, class Fallback>
std::unique_ptr<Wanted> opened_or_unavailable(std::unique_ptr<Wanted> real, DisplaySession session,
                                              std::string_view what, std::string* route = nullptr) {
  if (route != nullptr) *route = "x11";
  if (real) return real;
  if (route != nullptr) *route = "unavailable";
  if (session == DisplaySession::Wayland) {
    kLog.info("{}: not offered to programs on this Wayland session", what);
  } else {
    kLog.warn("no X display: {} unavailable", what);
  }
  return std::make_unique<Fallback>();
}

template <class Wanted, class Real, class Fallback>
std::unique_ptr<Wanted> x11_or_unavailable(DisplaySession session, std::string_view what,
                                           std::string* route = nullptr) {
  return opened_or_unavailable<Wanted, Fallback>(std::unique_ptr<Wanted>(Real::open()), session, what, route);
}

}  // namespace

struct LinuxDesktop::Owned {
  std::unique_ptr<GlobalShortcuts> shortcuts;
  // The presses of the shortcuts the program grabs on X11, which the input counters leave out.
  std::shared_ptr<const std::atomic<std::uint32_t>> x11_chord_presses;
  std::unique_ptr<DesktopApps> apps;
  std::unique_ptr<DesktopApps> focused_programs;
  std::unique_ptr<Accessibility> accessibility;
  std::shared_ptr<AudioInputHost> audio;
  XdgFolderOpener folders;
  std::unique_ptr<Clipboard> clipboard;
  std::unique_ptr<SyntheticKeys> keys;
  std::unique_ptr<InputEventCounters> input_events;
  std::unique_ptr<FocusedFieldReader> fields;
  std::unique_ptr<SettingsLinks> settings_links;
  // Opens the display only when the global expander starts.
  X11InputMonitor input_monitor;
  std::unique_ptr<PdfReader> pdfs;
  std::unique_ptr<PictureReader> pictures;
  std::unique_ptr<SecretStore> secrets;
  ProcSelfLauncher launcher;
  std::unique_ptr<CustomShortcuts> custom_shortcuts;
  std::unique_ptr<Notifications> desktop_notices;
  std::unique_ptr<NoticeSender> notices;  // after what it sends through
};

LinuxDesktop::LinuxDesktop() : owned_(std::make_unique<Owned>()) {}
LinuxDesktop::~LinuxDesktop() = default;

// The desktop's steps, in their order: each opens what it names into `own`, says which way it went
// in `routes`, and takes what the steps before it opened.
namespace {

using Owned = LinuxDesktop::Owned;

// On a Wayland session XGrabKey sees keys only while an X11 window has focus: the desktop portal's
// shortcuts where it offers them, bound by ids the desktop keeps. A portal that is not running yet
// (at login it often starts beside the program) takes them over once it is.
void open_shortcuts(Owned& own, DesktopRoutes& routes, const LinuxDesktopRequest& request) {
  const bool wayland = request.session == DisplaySession::Wayland;
  if (wayland) own.shortcuts = PortalGlobalShortcuts::open(request.portal_shortcuts, request.name);
  if (own.shortcuts) {
    kLog.info("global shortcuts through the desktop portal");
    routes.shortcuts = "desktop portal";
    return;
  }
  own.shortcuts = x11_or_unavailable<GlobalShortcuts, X11GlobalShortcuts, UnavailableGlobalShortcuts>(
      request.session, "global shortcuts", &routes.shortcuts);
  if (const auto* x11 = dynamic_cast<const X11GlobalShortcuts*>(own.shortcuts.get())) {
    own.x11_chord_presses = x11->chord_presses();
  }
  if (auto late =
          wayland ? LatePortalShortcuts::open(own.shortcuts, request.portal_shortcuts, request.name) : nullptr) {
    kLog.info("global shortcuts through {} until the desktop portal offers them", routes.shortcuts);
    own.shortcuts = std::move(late);
  }
}

// The program in front and whether keys may be sent to it, as X11 tells them, and the sound system
// (opened already at a press during the start, or opened here).
void open_front_and_audio(Owned& own, const LinuxDesktopRequest& request) {
  own.apps =
      x11_or_unavailable<DesktopApps, X11DesktopApps, UnavailableDesktopApps>(request.session, "the front application");
  own.accessibility =
      x11_or_unavailable<Accessibility, X11Accessibility, UnavailableAccessibility>(request.session, "synthetic keys");
  if (request.audio) {
    own.audio = request.audio;
  } else if (auto audio = make_portaudio_input_host()) {
    own.audio = std::move(*audio);
  } else {
    kLog.warn("audio input unavailable: {}", audio.error());
  }
}

// On a Wayland session only the compositor's data control lets a program without the focus set the
// clipboard; on GNOME the desktop portal's keyboard session may offer it instead (see the keys);
// elsewhere on Wayland a copy reaches other programs only from a focused window. True when the
// clipboard needs the focus.
bool open_clipboard(Owned& own, DesktopRoutes& routes, const ShellFacilities& shell, DisplaySession session) {
  if (auto data_control = open_wayland_data_control_clipboard(session)) {
    own.clipboard = std::move(data_control);
    routes.clipboard = "data control";
    return false;
  }
  own.clipboard = shell.window_clipboard();
  routes.clipboard = "window";
  return shell.window_clipboard_needs_focus;
}

// The portal's keyboard for Wayland windows, XTEST for an X11 window in front; the portal's
// clipboard where the clipboard needs the focus.
void use_portal_keys(Owned& own, DesktopRoutes& routes, std::unique_ptr<PortalSyntheticKeys> portal,
                     DisplaySession session, bool clipboard_needs_focus) {
  if (clipboard_needs_focus) {
    own.clipboard = portal->clipboard(std::move(own.clipboard));
    routes.clipboard = "desktop portal";
  }
  std::vector<std::unique_ptr<SyntheticKeys>> wayland_keys;
  wayland_keys.push_back(std::move(portal));
  own.keys = std::make_unique<RoutedSyntheticKeys>(
      [apps = own.apps.get()] { return apps->frontmost().has_value(); },
      x11_or_unavailable<SyntheticKeys, X11SyntheticKeys, UnavailableSyntheticKeys>(session, "synthetic keys"),
      std::move(wayland_keys));
  own.accessibility = std::make_unique<RoutedKeysAccess>(*own.keys, std::move(own.accessibility));
  own.focused_programs = AtspiDesktopApps::open();
  routes.keys = "desktop portal";
}

// A portal not running yet: the keys and the clipboard go the ways opened already until it gives a
// session. The virtual keyboard types into X11 programs too, so it serves every window until then;
// the X11 route alone reaches no Wayland one.
void add_late_portal_keys(Owned& own, DesktopRoutes& routes, std::unique_ptr<PortalSyntheticKeys> late_portal,
                          DesktopApps* x11_apps, bool keys_reach_wayland, bool clipboard_needs_focus) {
  if (clipboard_needs_focus) {
    own.clipboard = late_portal->clipboard(std::move(own.clipboard));
    routes.clipboard += " until the desktop portal's";
  }
  std::vector<std::unique_ptr<SyntheticKeys>> wayland_keys;
  wayland_keys.push_back(std::move(late_portal));
  own.keys = std::make_unique<RoutedSyntheticKeys>(
      [x11_apps, keys_reach_wayland] { return !keys_reach_wayland && x11_apps->frontmost().has_value(); },
      std::move(own.keys), std::move(wayland_keys));
  own.accessibility = std::make_unique<RoutedKeysAccess>(*own.keys, std::move(own.accessibility));
  if (!keys_reach_wayland) own.focused_programs = AtspiDesktopApps::open();
  routes.keys += " until the desktop portal's keyboard";
}

// The order of the ways keys reach the program in front. An X11 window in front always gets them
// through XTEST. On a Wayland session the rest go through the desktop portal's keyboard where the
// user allowed it (GNOME, KDE), else through the compositor's virtual keyboard (wlroots desktops; it
// then types into every program, X11 ones too, and sway, else the accessibility bus, names the
// program in front); with neither the text stays on the clipboard for Ctrl+V. True when the keys
// reach Wayland programs.
bool open_keys(Owned& own, DesktopRoutes& routes, const LinuxDesktopRequest& request, bool clipboard_needs_focus) {
  const DisplaySession session = request.session;
  // Only X11 windows: the layers added below also name Wayland programs.
  DesktopApps* const x11_apps = own.apps.get();
  bool keys_reach_wayland = false;
  auto portal = session == DisplaySession::Wayland && request.app_data_folder
                    ? PortalSyntheticKeys::open(*request.app_data_folder / "desktop-portal")
                    : nullptr;
  std::unique_ptr<PortalSyntheticKeys> late_portal;
  if (portal && !portal->offered_at_open()) late_portal = std::move(portal);
  if (portal) {
    use_portal_keys(own, routes, std::move(portal), session, clipboard_needs_focus);
  } else if (auto keyboard = open_wayland_virtual_keyboard(session)) {
    own.keys = std::move(keyboard);
    own.accessibility = std::make_unique<VirtualKeyboardAccess>();
    if (auto wayland_apps = open_compositor_or_bus_apps()) {
      own.apps = std::make_unique<LayeredDesktopApps>(std::move(own.apps), std::move(wayland_apps));
    }
    keys_reach_wayland = true;
    routes.keys = "virtual keyboard";
  } else {
    own.keys = x11_or_unavailable<SyntheticKeys, X11SyntheticKeys, UnavailableSyntheticKeys>(session, "synthetic keys",
                                                                                             &routes.keys);
  }
  if (late_portal) {
    add_late_portal_keys(own, routes, std::move(late_portal), x11_apps, keys_reach_wayland, clipboard_needs_focus);
  }
  return keys_reach_wayland;
}

// Programs go by their desktop entries' names, as the desktop's menus show them.
void name_programs_by_their_entries(Owned& own) {
  auto entry_names = std::make_shared<DesktopEntryNames>(application_entry_folders());
  own.apps = std::make_unique<EntryNamedApps>(std::move(own.apps), entry_names);
  if (own.focused_programs) {
    own.focused_programs = std::make_unique<EntryNamedApps>(std::move(own.focused_programs), entry_names);
  }
}

// Input counters, the focused field, the settings' links, the desktop's own shortcut list (offered
// by the pages where the desktop's portal does not run the shortcuts itself), the secret store.
void open_the_rest(Owned& own, const LinuxDesktopRequest& request) {
  // A Wayland session's X server sees only the input that reaches its own windows: counts taken
  // there would call a field that the user typed or clicked into untouched.
  own.input_events = opened_or_unavailable<InputEventCounters, UnavailableInputEventCounters>(
      request.session == DisplaySession::Wayland ? nullptr
                                                 : X11InputEventCounters::open(nullptr, own.x11_chord_presses),
      request.session, "input event counters");
  own.fields = AtspiFocusedFieldReader::open();
  own.settings_links = std::make_unique<DesktopSettingsLinks>(request.current_desktop);
  if (request.session == DisplaySession::Wayland) {
    own.custom_shortcuts = GnomeCustomShortcuts::open(request.current_desktop);
  }
  own.secrets = make_secret_store(request.secrets_folder);
}

// Without the helper beside the program, PDFs and pictures answer that they cannot be read on this
// computer instead of each failing as a damaged file.
void open_document_readers(Owned& own, DesktopRoutes& routes, const LinuxDesktopRequest& request) {
  routes.document_reading = document_reader_runs(request.document_reader.program);
  if (routes.document_reading) {
    own.pdfs = std::make_unique<ChildPdfReader>(request.document_reader);
    own.pictures = std::make_unique<ChildPictureReader>(request.document_reader);
  } else {
    kLog.error("{} is missing beside the program: PDFs and pictures cannot be read", kDocumentReaderProgram);
  }
}

void open_notices(Owned& own, const LinuxDesktopRequest& request) {
  own.desktop_notices = std::make_unique<DbusNotifications>(request.name.display_name, request.name.component);
  own.notices = std::make_unique<NoticeSender>(*own.desktop_notices);
}

std::unique_ptr<Desktop> desktop_over(Owned& own, const ShellFacilities& shell, DisplaySession session,
                                      bool keys_reach_wayland) {
  return std::make_unique<Desktop>(shell.shell, DesktopFacilities{.shortcuts = own.shortcuts.get(),
                                                                  .apps = own.apps.get(),
                                                                  .dialogs = &shell.dialogs,
                                                                  .launch_at_login = &shell.launch_at_login,
                                                                  .accessibility = own.accessibility.get(),
                                                                  .audio = own.audio.get(),
                                                                  .folders = &own.folders,
                                                                  .app_icons = &shell.app_icons,
                                                                  .clipboard = own.clipboard.get(),
                                                                  .keys = own.keys.get(),
                                                                  .input_events = own.input_events.get(),
                                                                  .fields = own.fields.get(),
                                                                  .settings_links = own.settings_links.get(),
                                                                  .input_monitor = &own.input_monitor,
                                                                  .pdfs = own.pdfs.get(),
                                                                  .pictures = own.pictures.get(),
                                                                  .secrets = own.secrets.get(),
                                                                  .launcher = &own.launcher,
                                                                  .focused_programs = own.focused_programs.get(),
                                                                  .custom_shortcuts = own.custom_shortcuts.get(),
                                                                  .notifications = own.notices.get(),
                                                                  .session = session,
                                                                  .keys_reach_wayland = keys_reach_wayland});
}

}  // namespace

std::unique_ptr<LinuxDesktop> open_linux_desktop(const ShellFacilities& shell, const LinuxDesktopRequest& request) {
  std::unique_ptr<LinuxDesktop> linux_desktop(new LinuxDesktop());
  Owned& own = *linux_desktop->owned_;
  DesktopRoutes& routes = linux_desktop->routes_;
  open_shortcuts(own, routes, request);
  open_front_and_audio(own, request);
  const bool clipboard_needs_focus = open_clipboard(own, routes, shell, request.session);
  const bool keys_reach_wayland = open_keys(own, routes, request, clipboard_needs_focus);
  name_programs_by_their_entries(own);
  open_the_rest(own, request);
  open_document_readers(own, routes, request);
  open_notices(own, request);
  kLog.info("desktop: {}; shortcuts through {}, keys through {}, clipboard through {}", session_key(request.session),
            routes.shortcuts, routes.keys, routes.clipboard);
  linux_desktop->desktop_ = desktop_over(own, shell, request.session, keys_reach_wayland);
  return linux_desktop;
}

}  // namespace ferrowhistle::platform

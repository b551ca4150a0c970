/*
 * Implements the desktop interfaces with classes that hold no state and touch no desktop. Requests
 * that can fail with a text mostly return a fixed one, yes-or-no questions are answered with
 * false, optional results come back empty, and methods without a result do nothing. A few requests
 * succeed instead, where there is nothing to change. One method blocks: the wait for a change of
 * the front program, which lasts until its stop token is triggered.
 */
#pragma once
// What the core gets when the desktop offers no such facility (no X display, for example):
// every request fails plainly instead of pretending to work.
#include <condition_variable>
#include <mutex>

#include "platform/app_icons.h"
#include "platform/audio_input.h"
#include "platform/clipboard.h"
#include "platform/custom_shortcuts.h"
#include "platform/desktop_apps.h"
#include "platform/desktop_services.h"
#include "platform/focused_field.h"
#include "platform/global_shortcuts.h"
#include "platform/input_monitor.h"
#include "platform/notifications.h"
#include "platform/open_folder.h"
#include "platform/process.h"
#include "platform/secret_store.h"
#include "platform/settings_links.h"
#include "platform/synthetic_keys.h"

namespace ferrowhistle::platform {

class UnavailableGlobalShortcuts final : public GlobalShortcuts {
 public:
  // The handler is dropped and will not be called; the error is the caller's only sign of that.
  std::expected<void, std::string> register_chord(const KeyChord&, Handler) override {
    return std::unexpected(std::string("global shortcuts are not available on this display"));
  }
  // No chord can have been registered, so taking one back is an error, while unregister_all simply
  // has nothing to do.
  std::expected<void, std::string> unregister_chord(const KeyChord&) override {
    return std::unexpected(std::string("the shortcut is not registered"));
  }
  bool is_registered(const KeyChord&) override { return false; }
  void unregister_all() override {}
  ShortcutRunner runner() override { return ShortcutRunner::Nobody; }
};

class UnavailableDesktopApps final : public DesktopApps {
 public:
  std::optional<RunningApp> frontmost() override { return std::nullopt; }
  std::optional<std::string> running_app_name(std::int64_t) override { return std::nullopt; }
  void activate(std::int64_t) override {}
  // Nothing ever comes to the front: the stop is the one thing to wait for.
  bool wait_for_front_change(const std::stop_token& stop) override {
    // The mutex and the condition are local because no other thread signals them; they exist only
    // to let this thread sleep.
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    // The condition is constantly false, so a spurious wake-up goes back to sleep and only the
    // stop ends the wait. A stop requested beforehand returns at once; a token without a stop
    // source would wait forever.
    stopped.wait(lock, stop, [] { return false; });
    // Reached only after a stop, so true here does not mean that another program came to the
    // front.
    return true;
  }
};

// Given to RoutedKeysAccess as its X11 test, this leaves the answer to the Wayland routes alone.
class UnavailableAccessibility final : public Accessibility {
 public:
  bool can_reach_other_programs() override { return false; }
  bool ask_for_access() override { return false; }
};

class UnavailableClipboard final : public Clipboard {
 public:
  // The same number each time, so comparing two readings never shows a change.
  std::int64_t change_count() override { return -1; }
  bool write_text(std::string_view, bool) override { return false; }
  std::optional<ClipboardSnapshot> snapshot(std::chrono::milliseconds) override { return std::nullopt; }
  bool restore(const std::vector<ClipboardItem>&) override { return false; }
  std::expected<std::string, std::string> read_text(std::chrono::milliseconds) override {
    return std::unexpected(std::string("There is no clipboard on this display."));
  }
  bool reaches_unfocused_writes() override { return false; }
};

class UnavailableInputMonitor final : public InputMonitor {
 public:
  // The notices are dropped, so none of their callbacks will run.
  std::expected<void, std::string> open(InputNotices) override {
    return std::unexpected(std::string("the keyboard cannot be watched on this display"));
  }
  // Returns at once instead of watching, so stop and resume have nothing to act on.
  void run() override {}
  void stop() override {}
  void resume() override {}
};

// The inherited press fails as well: its key down goes through post, which returns false, and no
// key up is tried. held_modifiers keeps the base's empty answer, meaning that the route cannot
// tell.
class UnavailableSyntheticKeys final : public SyntheticKeys {
 public:
  bool post(const KeyEvent&) override { return false; }
  std::expected<void, std::string> type_unicode(std::string_view) override {
    return std::unexpected(std::string("synthetic keys are not available on this display"));
  }
  // Overridden because the base class answers true, which would promise that text arrives here.
  bool types_all_of(std::string_view) override { return false; }
};

class UnavailableInputEventCounters final : public InputEventCounters {
 public:
  // Nothing rather than zeros: two equal totals would read as proof that the user did nothing in
  // between.
  std::optional<InputEventCounts> read() override { return std::nullopt; }
};

class UnavailableFocusedFieldReader final : public FocusedFieldReader {
 public:
  std::optional<FocusedField> read(std::int64_t) override { return std::nullopt; }
  bool delete_text(std::int64_t, std::int64_t, std::int64_t) override { return false; }
};

// Both panes get the same sentence, which is worded for the user.
class UnavailableSettingsLinks final : public SettingsLinks {
 public:
  std::expected<void, std::string> open(SettingsPane) override {
    return std::unexpected(std::string("This desktop has no settings application that Ferrowhistle knows."));
  }
};

class UnavailableNotifications final : public Notifications {
 public:
  std::expected<void, std::string> show(const Notice&) override {
    return std::unexpected(std::string("This desktop has no notification service."));
  }
};

class UnavailableProgramLauncher final : public ProgramLauncher {
 public:
  // The path is reported as an error, so a caller has to check the result before using it, for
  // example before passing it to relaunch.
  std::expected<std::filesystem::path, std::string> current_executable() const override {
    return std::unexpected(std::string("not available on this desktop"));
  }
  std::expected<void, std::string> relaunch(const std::filesystem::path&) const override {
    return std::unexpected(std::string("not available on this desktop"));
  }
};

class UnavailableAudioInput final : public AudioInputHost {
 public:
  std::string name() const override { return "none"; }
  // An error rather than an empty list, which keeps a missing audio layer apart from one that has
  // no devices.
  std::expected<std::vector<std::shared_ptr<AudioInputDevice>>, std::string> input_devices() const override {
    return std::unexpected(std::string("no audio input layer"));
  }
  // Null, so callers must test the pointer before using the device.
  std::shared_ptr<AudioInputDevice> default_input_device() const override { return nullptr; }
};

class UnavailableDialogs final : public Dialogs {
 public:
  // Both texts are dropped and nothing is returned, so the caller cannot learn that no dialog
  // appeared.
  void show_error(const std::string&, const std::string&) override {}
};

class UnavailableLaunchAtLogin final : public LaunchAtLogin {
 public:
  // A plain "no" and not an error: starting at login is off here, and it stays off because enable
  // fails.
  std::expected<bool, std::string> is_enabled() override { return false; }
  std::expected<void, std::string> enable() override {
    return std::unexpected(std::string("Starting at login is not available on this desktop."));
  }
  // Succeeds because the state asked for already holds.
  std::expected<void, std::string> disable() override { return {}; }
};

class UnavailableFolderOpener final : public FolderOpener {
 public:
  std::expected<void, std::string> open_folder(const std::filesystem::path&) override {
    return std::unexpected(std::string("no file manager is available"));
  }
};

class UnavailableAppIcons final : public AppIcons {
 public:
  // No value at all, as distinct from an icon with zero bytes.
  std::optional<std::vector<std::uint8_t>> icon_png(std::string_view) override { return std::nullopt; }
};

// Nothing is kept: a backup key asked for here cannot be read.
class UnavailableSecretStore final : public SecretStore {
 public:
  // Error rather than NotFound, which is the default of SecretRead, so that a caller does not
  // conclude that the account has no key yet.
  SecretRead find(std::string_view) override { return {.outcome = SecretLookup::Error, .value = {}}; }
  bool store(std::string_view, std::string_view) override { return false; }
};

class UnavailableCustomShortcuts final : public CustomShortcuts {
 public:
  std::expected<std::vector<CustomShortcutAdded>, std::string> add(const std::vector<CustomShortcut>&) override {
    return std::unexpected(std::string("Your desktop has no custom shortcut settings Ferrowhistle can add to."));
  }
  // Unlike add, this succeeds with an empty list, since there are no bound commands here to move.
  std::expected<std::vector<std::string>, std::string> move_commands(const std::vector<CommandMove>&) override {
    return std::vector<std::string>{};
  }
};

}  // namespace ferrowhistle::platform

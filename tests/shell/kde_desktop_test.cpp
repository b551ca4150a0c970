// Against what KDE Plasma 5.27 really ships (xdg-desktop-portal 1.16, xdg-desktop-portal-kde and
// a headless KWin, on a session bus of the desktop's own): the remote desktop keyboard types into a
// native Wayland Qt field only the characters of its layout, so every route of a paste is checked
// byte for byte in the field; its shortcut portal binds nothing, so the shortcuts go to the
// desktop's shortcut settings and fire from keys pressed on the desktop. One desktop serves the
// whole program. Skipped, saying so, where the desktop's packages are not installed.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "../platform/linux/child_program.h"
#include "../platform/linux/field_state.h"
#include "../platform/linux/headless_kde.h"
#include "core/task_runtime.h"
#include "platform/linux/atspi/atspi_desktop_apps.h"
#include "platform/linux/atspi/atspi_focused_field.h"
#include "platform/linux/portal/portal_bus.h"
#include "platform/linux/portal/portal_global_shortcuts.h"
#include "platform/linux/portal/portal_synthetic_keys.h"
#include "platform/linux/wayland/wayland_data_control_clipboard.h"
#include "platform/unavailable_desktop.h"
#include "services/paste/hotkey_paste.h"
#include "services/paste/paste_desk.h"
#include "services/paste/paste_state.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/platform/memory_desktop_services.h"
#include "support/platform/memory_shell.h"
#include "support/temp_folder.h"
#include "support/typed_texts.h"
#include "util/utf8.h"

namespace ferrowhistle::shell {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::read_field_state;

testing::HeadlessKde* desktop = nullptr;

class KdeDesktop final : public ::testing::Environment {
 public:
  void SetUp() override {
    if (testing::HeadlessKde::missing()) return;
    kde_.emplace();
    if (kde_->running()) {
      kde_->use();
      desktop = &*kde_;
    }
  }
  void TearDown() override {
    desktop = nullptr;
    kde_.reset();
  }

 private:
  std::optional<testing::HeadlessKde> kde_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new KdeDesktop);

#define SKIP_WITHOUT_KDE()                                                               \
  do {                                                                                   \
    if (const auto why = testing::HeadlessKde::missing()) GTEST_SKIP() << *why;          \
    ASSERT_NE(desktop, nullptr) << "the headless KWin or its session bus did not start"; \
  } while (false)

// The text field program on the desktop, with the keyboard focus.
class FieldOnKde {
 public:
  explicit FieldOnKde(platform::SyntheticKeys& keys) : keys_(keys) {
    program_.emplace(FW_TEXT_FIELD_APP, std::vector<std::string>{state_file().string()});
  }
  bool shown() const { return program_->first_line().has_value(); }
  pid_t pid() const { return program_->pid(); }
  std::filesystem::path state_file() const { return folder_.path() / "field.state"; }
  std::string text() const { return read_field_state(state_file()).text; }
  // KWin gives a new window the focus once it is mapped: a probe key typed until one arrives.
  bool focused() {
    return eventually(
        [&] {
          if (!keys_.type_unicode("x")) return false;
          return eventually([&] { return !text().empty(); }, 2s);
        },
        30s);
  }
  // Shift+Home and Backspace: the field empty again.
  bool cleared() {
    keys_.post({platform::Key::End, true, {}});
    keys_.post({platform::Key::End, false, {}});
    keys_.post({platform::Key::Home, true, {.shift = true}});
    keys_.post({platform::Key::Home, false, {.shift = true}});
    keys_.post({platform::Key::Backspace, true, {}});
    keys_.post({platform::Key::Backspace, false, {}});
    return eventually([&] { return text().empty(); }, 10s);
  }

 private:
  platform::SyntheticKeys& keys_;
  test::TempFolder folder_;
  std::optional<testing::ChildProgram> program_;
};

std::unique_ptr<platform::PortalSyntheticKeys> portal_keys(const std::filesystem::path& tokens) {
  auto keys = platform::PortalSyntheticKeys::open(tokens);
  if (keys && !eventually([&] { return keys->settled(); }, 30s)) return nullptr;
  return keys;
}

TEST(KdeDesktopTest, TheRemoteDesktopKeyboardTypesWhatTheLayoutMakesAndSaysWhatItCannot) {
  SKIP_WITHOUT_KDE();
  test::TempFolder tokens;
  auto keys = portal_keys(tokens.path());
  ASSERT_TRUE(keys) << "the portal offers no remote desktop keyboard";
  ASSERT_TRUE(keys->reaches_wayland_windows()) << "the desktop did not allow the keyboard";

  FieldOnKde field(*keys);
  ASSERT_TRUE(field.shown());
  ASSERT_TRUE(field.focused()) << "no key reached the field";
  ASSERT_TRUE(field.cleared());

  // The layout's own characters, Shift ones too, arrive as typed.
  EXPECT_TRUE(keys->types_all_of("Roof claim 4471: approved, 100% (A+B)!"));
  ASSERT_TRUE(keys->type_unicode("Roof claim 4471: approved, 100% (A+B)!"));
  EXPECT_TRUE(eventually([&] { return field.text() == "Roof claim 4471: approved, 100% (A+B)!"; }, 10s))
      << field.text();
  // The desktop drops what its layout lacks without a word, so the keys say so first.
  EXPECT_FALSE(keys->types_all_of("Héllo, ü € ñ 你"));
  EXPECT_FALSE(keys->types_all_of("José Müller"));
  EXPECT_TRUE(keys->types_all_of("line\nand\ttab"));
}

// Each route of a paste on this desktop, checked in the field byte for byte: the layout's
// characters typed through the portal (control characters other than line ends and tabs left out);
// characters outside the layout, and a long text, through the clipboard (the compositor's data
// control) and one paste.
TEST(KdeDesktopTest, EveryRouteOfAPasteBringsTheWholeTextIntoTheField) {
  SKIP_WITHOUT_KDE();
  test::TempFolder tokens;
  auto keys = portal_keys(tokens.path());
  ASSERT_TRUE(keys && keys->reaches_wayland_windows());
  auto clipboard = platform::WaylandDataControlClipboard::open();
  ASSERT_TRUE(clipboard) << "KWin offered no data control";
  FieldOnKde field(*keys);
  ASSERT_TRUE(field.shown() && field.focused());

  platform::UnavailableDesktopApps no_x11_window;
  platform::UnavailableInputEventCounters counters;
  platform::UnavailableFocusedFieldReader fields;
  platform::MemoryAccessibility access;
  platform::MemoryShell shell;
  paste::PasteState state;
  TaskRuntime runtime{1, 1};
  paste::PasteDesk desk{.apps = no_x11_window,
                        .clipboard = *clipboard,
                        .keys = *keys,
                        .input_events = counters,
                        .fields = fields,
                        .accessibility = access,
                        .shell = shell,
                        .clock = runtime.clock(),
                        .targets = state.targets,
                        .clipboard_state = state.clipboard_state,
                        .dictation = state.dictation,
                        .lock = state.lock,
                        .main_window_position = state.main_window_position,
                        .keys_reach_x11_only = true};
  const std::string every_control = test::every_control_character();
  struct Case {
    const char* route;
    std::string text;
    std::string arrives;  // a one-line field takes no line end or tab
    const char* note;
  };
  const Case cases[] = {
      {"typed, the layout's characters", "Roof claim 4471 approved.", "Roof claim 4471 approved.", nullptr},
      {"typed, control characters left out", every_control, "Claimclosed", "62 control characters were left out"},
      {"pasted, characters outside the layout", "Héllo, ü € ñ 你", "Héllo, ü € ñ 你", nullptr},
      {"pasted, a long text", test::dictated_text(100'000), test::dictated_text(100'000), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    ASSERT_TRUE(field.cleared());
    clipboard->write_text("the user's own clipboard", false);
    const auto pasted = paste::system_paste_transcription(desk, {c.text, true, false});
    ASSERT_TRUE(pasted.has_value()) << pasted.error().message;
    EXPECT_TRUE(*pasted);
    EXPECT_TRUE(eventually([&] { return field.text().size() >= c.arrives.size(); }, 60s)) << field.text().size();
    EXPECT_TRUE(field.text() == c.arrives)
        << field.text().size() << " bytes, " << c.arrives.size() << " wanted: " << field.text().substr(0, 80);
    EXPECT_EQ(state.dictation.report.get().note, c.note ? std::optional<std::string>(c.note) : std::nullopt);
    // The user's own clipboard comes back after a paste through it.
    EXPECT_TRUE(eventually([&] { return clipboard->read_text(1s) == std::string("the user's own clipboard"); }, 10s));
  }
}

// The accessibility bus's programs, with a count of the times the program in front was asked for.
class CountedPrograms final : public platform::DesktopApps {
 public:
  explicit CountedPrograms(platform::DesktopApps& programs) : programs_(programs) {}
  std::optional<platform::RunningApp> frontmost() override {
    ++asked_;
    return programs_.frontmost();
  }
  std::optional<std::string> running_app_name(std::int64_t pid) override { return programs_.running_app_name(pid); }
  void activate(std::int64_t pid) override { programs_.activate(pid); }
  int asked() const { return asked_.load(); }

 private:
  platform::DesktopApps& programs_;
  std::atomic<int> asked_{0};
};

// Twenty takes in a row, each ending while a window of the program's own (the pill) holds the
// focus, which it gives back only while the paste is under way: the paste keeps asking the
// accessibility bus until it names the program the keys go to, on every one, so each take is typed
// there and spaced from the one before, and the record "scratch that" checks names that program.
TEST(KdeDesktopTest, EveryPasteOfARunOfTwentyNamesTheProgramInFront) {
  SKIP_WITHOUT_KDE();
  testing::LogCapture logs;
  test::TempFolder tokens;
  auto keys = portal_keys(tokens.path());
  ASSERT_TRUE(keys && keys->reaches_wayland_windows());
  auto clipboard = platform::WaylandDataControlClipboard::open();
  ASSERT_TRUE(clipboard) << "KWin offered no data control";
  // Opened first: they turn the desktop's accessibility on, which programs started later see.
  auto fields = platform::AtspiFocusedFieldReader::open();
  auto bus_apps = platform::AtspiDesktopApps::open();
  ASSERT_TRUE(fields && bus_apps) << "no accessibility bus";
  FieldOnKde field(*keys);
  ASSERT_TRUE(field.shown() && field.focused() && field.cleared());
  const auto named_in_front = [&](pid_t pid) {
    return eventually(
        [&] {
          const auto front = bus_apps->frontmost();
          return front && front->pid == pid;
        },
        30s);
  };
  ASSERT_TRUE(named_in_front(field.pid())) << "the bus never named the field's program";

  CountedPrograms counted(*bus_apps);
  platform::UnavailableDesktopApps no_x11_window;
  platform::UnavailableInputEventCounters counters;
  platform::MemoryAccessibility access;
  platform::MemoryShell shell;
  paste::PasteState state;
  TaskRuntime runtime{1, 1};
  paste::PasteDesk desk{.apps = no_x11_window,
                        .clipboard = *clipboard,
                        .keys = *keys,
                        .input_events = counters,
                        .fields = *fields,
                        .accessibility = access,
                        .shell = shell,
                        .clock = runtime.clock(),
                        .targets = state.targets,
                        .clipboard_state = state.clipboard_state,
                        .dictation = state.dictation,
                        .lock = state.lock,
                        .main_window_position = state.main_window_position,
                        .keys_reach_x11_only = true,
                        .focused_programs = &counted};
  test::TempFolder pill_folder;
  const auto pill_program = pill_folder.path() / "ferrowhistle-pill";
  std::filesystem::create_symlink(FW_TEXT_FIELD_APP, pill_program);
  std::string expected;
  for (int take = 1; take <= 20; ++take) {
    SCOPED_TRACE("take " + std::to_string(take));
    std::optional<testing::ChildProgram> pill;
    pill.emplace(pill_program.string(), std::vector<std::string>{(pill_folder.path() / "pill.state").string()});
    ASSERT_TRUE(pill->first_line());
    ASSERT_TRUE(named_in_front(pill->pid())) << "the pill never took the focus";
    const std::string text = "Claim " + std::to_string(take) + " approved.";
    std::optional<paste::PasteOutcome> pasted;
    std::thread worker([&] { pasted = paste::system_paste_transcription(desk, {text, true, false}); });
    // The paste looked for the program in front and found the pill; once it has asked again a few
    // times, the pill goes.
    EXPECT_TRUE(eventually(
        [&] { return logs.count_containing("pasting into the focused window") == static_cast<std::size_t>(take); },
        30s));
    const int asked = counted.asked();
    EXPECT_TRUE(eventually([&] { return counted.asked() >= asked + 3; }, 10s)) << "the paste stopped asking";
    pill.reset();
    worker.join();
    ASSERT_TRUE(pasted && pasted->has_value()) << (pasted && !pasted->has_value() ? pasted->error().message : "");
    EXPECT_TRUE(**pasted);
    EXPECT_EQ(state.targets.last_paste_app.get(), std::optional<std::string>("fw_text_field_app"));
    const auto last = state.dictation.last.get();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->target.pid, field.pid());
    expected += (expected.empty() ? "" : " ") + text;
    ASSERT_TRUE(eventually([&] { return field.text() == expected; }, 10s)) << field.text();
  }
}

// Keys pressed on the desktop, through a remote desktop session of the test's own: what a user's
// keyboard does.
class DesktopKeys {
 public:
  DesktopKeys() : bus_(platform::PortalBus::open()) {
    if (!bus_) return;
    auto path = bus_->create_session("org.freedesktop.portal.RemoteDesktop", "remote desktop session", 10s);
    if (!path) return;
    const auto selected = bus_->request(
        "org.freedesktop.portal.RemoteDesktop", "SelectDevices",
        [&](const char* token) {
          return g_variant_new_parsed("(%o, {'handle_token': <%s>, 'types': <uint32 1>})", path->c_str(), token);
        },
        10s);
    const auto started = bus_->request(
        "org.freedesktop.portal.RemoteDesktop", "Start",
        [&](const char* token) {
          return g_variant_new_parsed("(%o, '', {'handle_token': <%s>})", path->c_str(), token);
        },
        10s);
    if (selected && selected->code == 0 && started && started->code == 0) session_ = *path;
  }
  bool ready() const { return !session_.empty(); }
  // The keys (evdev codes) pressed in order and released in reverse.
  bool chord(std::initializer_list<int> codes) {
    std::vector<int> pressed(codes);
    for (const int code : pressed) {
      if (!key(code, true)) return false;
    }
    for (auto at = pressed.rbegin(); at != pressed.rend(); ++at) {
      if (!key(*at, false)) return false;
    }
    return true;
  }

 private:
  bool key(int code, bool down) {
    return bus_
        ->call(platform::kPortalPath, "org.freedesktop.portal.RemoteDesktop", "NotifyKeyboardKeycode",
               g_variant_new("(oa{sv}iu)", session_.c_str(), nullptr, code, down ? 1u : 0u), 2s)
        .has_value();
  }
  std::unique_ptr<platform::PortalBus> bus_;
  std::string session_;
};

constexpr int kLeftControl = 29;
constexpr int kLeftShift = 42;
constexpr int kSpace = 57;

// Plasma 5.27's shortcut portal binds nothing (it answers with an empty list): the shortcuts are
// registered in the desktop's own shortcut settings, where the user sees and changes them, and the
// keys pressed on the desktop start and stop a take. A later start finds them there.
TEST(KdeDesktopTest, WhereThePortalBindsNothingTheShortcutsLiveInTheDesktopsShortcutSettings) {
  SKIP_WITHOUT_KDE();
  testing::LogCapture logs;
  const platform::KeyChord dictation{platform::kControl | platform::kShift, "space"};
  const platform::KeyChord recall{platform::kControl | platform::kShift, "v"};
  const auto shortcuts = [&] {
    return std::vector<platform::PortalShortcut>{{"toggle-recording", "Start and stop dictation", dictation},
                                                 {"quick-recall", "Quick Recall", recall}};
  };
  const platform::DesktopShortcutName name{"com.ferrowhistle.kdetest", "Ferrowhistle Test"};
  DesktopKeys keys;
  ASSERT_TRUE(keys.ready()) << "no remote desktop keyboard for the test's own keys";

  for (const bool later_start : {false, true}) {
    SCOPED_TRACE(later_start ? "a later start" : "the first start");
    logs.clear();
    auto portal = platform::PortalGlobalShortcuts::open(shortcuts(), name);
    ASSERT_TRUE(portal) << "the portal offers no global shortcuts";
    std::atomic<int> presses{0};
    ASSERT_TRUE(portal->register_chord(dictation, [&](const platform::KeyChord& chord, platform::KeyState state) {
      if (chord == dictation && state == platform::KeyState::Pressed) ++presses;
    }));
    ASSERT_TRUE(eventually([&] { return portal->settled(); }, 30s));
    EXPECT_EQ(portal->runner(), platform::ShortcutRunner::DesktopSettings);
    EXPECT_EQ(portal->assigned_trigger(dictation), "Ctrl+Shift+Space");
    EXPECT_EQ(portal->assigned_trigger(recall), "Ctrl+Shift+V");
    // The portal is asked to bind only while the settings do not hold the shortcuts yet.
    EXPECT_EQ(logs.contains(spdlog::level::info, "the desktop's shortcut portal bound nothing"), !later_start);
    ASSERT_TRUE(keys.chord({kLeftControl, kLeftShift, kSpace}));
    EXPECT_TRUE(eventually([&] { return presses.load() == 1; }, 10s)) << presses.load();
  }
}

}  // namespace
}  // namespace ferrowhistle::shell

// A dictation in a native Wayland program's text field on a private headless sway: typed through
// the compositor's virtual keyboard into whatever has the focus, the program named from the
// accessibility bus, and taken out again by "scratch that".
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <thread>

#include "../platform/linux/child_program.h"
#include "../platform/linux/headless_sway.h"
#include "core/task_runtime.h"
#include "platform/layered_desktop_apps.h"
#include "platform/linux/atspi_desktop_apps.h"
#include "platform/linux/atspi_focused_field.h"
#include "platform/linux/wayland_virtual_keyboard.h"
#include "platform/unavailable_desktop.h"
#include "services/paste/hotkey_paste.h"
#include "services/paste/paste_state.h"
#include "services/paste/scratch_that.h"
#include "support/eventually.h"
#include "support/platform/memory_clipboard.h"
#include "support/platform/memory_shell.h"
#include "support/temp_folder.h"

namespace ferrowhistle::shell {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// The field program's text, selection start and selection length, as it last wrote them.
struct WaylandFieldState {
  std::string text;
  int start = -1;
  int length = -1;
  bool operator==(const WaylandFieldState&) const = default;
};

WaylandFieldState wayland_field_state(const std::filesystem::path& file) {
  std::ifstream in(file);
  const std::string all((std::istreambuf_iterator<char>(in)), {});
  WaylandFieldState state;
  const auto second = all.rfind('\t');
  const auto first = second == std::string::npos || second == 0 ? std::string::npos : all.rfind('\t', second - 1);
  if (first == std::string::npos) return state;
  state.text = all.substr(0, first);
  state.start = std::stoi(all.substr(first + 1, second - first - 1));
  state.length = std::stoi(all.substr(second + 1));
  return state;
}

// The paste and "scratch that" run on a worker, as the program runs them, with a deadline.
template <class F>
auto off_the_test_thread(F work) {
  std::optional<decltype(work())> result;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    result = work();
    finished = true;
  });
  EXPECT_TRUE(eventually([&] { return finished.load(); }, 30s));
  worker.join();
  return result;
}

TEST(WaylandPasteTest, ADictationIsTypedIntoTheFocusedWaylandFieldAndScratchThatTakesItOut) {
  if (!testing::HeadlessSway::installed()) GTEST_SKIP() << "sway is not installed (Debian: sway)";
  testing::HeadlessSway sway;
  ASSERT_TRUE(sway.running()) << "the headless sway did not start";
  ::setenv("WAYLAND_DISPLAY", sway.socket().c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", sway.client_runtime().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "wayland", 1);
  ::unsetenv("DISPLAY");
  testing::PrivateSessionBus bus({testing::accessibility_bus_service()});
  ASSERT_TRUE(bus.running());

  // The keyboard first, as a seat has one before programs start.
  auto keys = platform::WaylandVirtualKeyboard::open();
  ASSERT_TRUE(keys) << "sway offered no virtual keyboard";
  auto fields = platform::AtspiFocusedFieldReader::open();
  ASSERT_TRUE(fields);
  auto bus_apps = platform::AtspiDesktopApps::open();
  ASSERT_TRUE(bus_apps);
  // No X11 windows here: the accessibility bus alone knows the program in front.
  platform::LayeredDesktopApps apps(std::make_unique<platform::UnavailableDesktopApps>(), std::move(bus_apps));

  test::TempFolder folder;
  const auto state_file = folder.path() / "field.state";
  testing::ChildProgram field_program(FW_TEXT_FIELD_APP, {state_file.string()});
  ASSERT_TRUE(field_program.first_line());
  ASSERT_TRUE(eventually([&] { return testing::sway_focuses(sway, field_program.pid()); }, 20s))
      << "the compositor never focused the field";
  ASSERT_TRUE(eventually([&] { return fields->read(field_program.pid()).has_value(); }, 20s))
      << "the field never showed on the accessibility bus";
  std::optional<paste::TargetApp> front;
  ASSERT_TRUE(eventually([&] { return (front = paste::frontmost_app(apps)).has_value(); }, 20s))
      << "the accessibility bus named no program in front";
  EXPECT_EQ(front->pid, field_program.pid());
  EXPECT_EQ(front->name, "fw_text_field_app");

  platform::MemoryClipboard clipboard;
  platform::UnavailableInputEventCounters counters;
  platform::VirtualKeyboardAccess access;
  platform::MemoryShell shell;
  std::atomic<std::uint64_t> live_chars{0};
  Guarded<std::string> live_text;
  paste::PasteState state;
  TaskRuntime runtime{1, 1};
  paste::PasteDesk desk{.apps = apps,
                        .clipboard = clipboard,
                        .keys = *keys,
                        .input_events = counters,
                        .fields = *fields,
                        .accessibility = access,
                        .shell = shell,
                        .clock = runtime.clock(),
                        .live = {.chars = live_chars, .text = live_text},
                        .targets = state.targets,
                        .clipboard_state = state.clipboard_state,
                        .dictation = state.dictation,
                        .lock = state.lock,
                        .main_window_position = state.main_window_position,
                        .paste_by_typing = true};

  const std::string dictated = "The adjuster approved the roof claim — 1 200 €.";
  paste::set_previous_app(front, state.targets);
  const auto pasted = off_the_test_thread([&] { return paste::system_paste_transcription(desk, {dictated, true, false}); });
  ASSERT_TRUE(pasted && pasted->has_value()) << (pasted && !pasted->has_value() ? pasted->error() : "");
  EXPECT_TRUE(**pasted);
  EXPECT_TRUE(eventually([&] { return wayland_field_state(state_file).text == dictated; }, 10s))
      << wayland_field_state(state_file).text;
  // "Pasted into …" names the program the accessibility bus named.
  EXPECT_EQ(state.targets.last_paste_app.get(), std::optional<std::string>("fw_text_field_app"));
  ASSERT_TRUE(eventually([&] {
    const auto last = state.dictation.last.get();
    return last && last->fp_after.has_value();
  })) << "the field was not read after the paste";

  const auto scratched = off_the_test_thread([&] { return paste::scratch_last_dictation(desk); });
  ASSERT_TRUE(scratched && scratched->has_value()) << (scratched && !scratched->has_value() ? scratched->error() : "");
  EXPECT_EQ((*scratched)->message, "Removed the last dictation");
  EXPECT_TRUE((*scratched)->removed);
  EXPECT_TRUE(eventually([&] { return wayland_field_state(state_file).text.empty(); }, 10s))
      << wayland_field_state(state_file).text;

  // A text with a blank: the blank is left selected, ready to be typed over.
  const std::string letter = "Dear ___, your claim is approved.";
  paste::set_previous_app(front, state.targets);
  const auto blank = off_the_test_thread([&] { return paste::system_paste_transcription(desk, {letter, true, false}); });
  ASSERT_TRUE(blank && blank->has_value());
  EXPECT_TRUE(eventually([&] { return wayland_field_state(state_file) == WaylandFieldState{letter, 5, 3}; }, 10s))
      << wayland_field_state(state_file).text << " " << wayland_field_state(state_file).start << "+"
      << wayland_field_state(state_file).length;
}

}  // namespace
}  // namespace ferrowhistle::shell

// A dictation in a native Wayland program's text field on a private headless sway: typed through
// the compositor's virtual keyboard into whatever has the focus (or pasted through its data
// control), the program named from the accessibility bus, and taken out again by "scratch that".
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

#include "../platform/linux/child_program.h"
#include "../platform/linux/field_state.h"
#include "../platform/linux/headless_sway.h"
#include "core/task_runtime.h"
#include "platform/layered_desktop_apps.h"
#include "platform/linux/atspi/atspi_desktop_apps.h"
#include "platform/linux/atspi/atspi_focused_field.h"
#include "platform/linux/wayland/wayland_data_control_clipboard.h"
#include "platform/linux/wayland/wayland_virtual_keyboard.h"
#include "platform/unavailable_desktop.h"
#include "services/paste/hotkey_paste.h"
#include "services/paste/paste_state.h"
#include "services/paste/scratch_that.h"
#include "support/eventually.h"
#include "support/platform/memory_clipboard.h"
#include "support/platform/memory_shell.h"
#include "support/temp_folder.h"
#include "support/typed_texts.h"
#include "util/utf8.h"

namespace ferrowhistle::shell {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

using testing::FieldState;
using testing::read_field_state;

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

// A private headless sway with a private accessibility bus, the virtual keyboard, and the Qt field
// program focused, its field on the bus; the desk of the paste service on top.
class WaylandPasteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HeadlessSway::installed()) GTEST_SKIP() << "sway is not installed (Debian: sway)";
    sway_.emplace();
    ASSERT_TRUE(sway_->running()) << "the headless sway did not start";
    sway_->use();
    bus_.emplace(std::vector{testing::accessibility_bus_service()});
    ASSERT_TRUE(bus_->running());
    // The keyboard first, as a seat has one before programs start.
    keys_ = platform::WaylandVirtualKeyboard::open();
    ASSERT_TRUE(keys_) << "sway offered no virtual keyboard";
    fields_ = platform::AtspiFocusedFieldReader::open();
    ASSERT_TRUE(fields_);
    auto bus_apps = platform::AtspiDesktopApps::open();
    ASSERT_TRUE(bus_apps);
    // No X11 windows here: the accessibility bus alone knows the program in front.
    apps_.emplace(std::make_unique<platform::UnavailableDesktopApps>(), std::move(bus_apps));

    field_program_.emplace(FW_TEXT_FIELD_APP, std::vector<std::string>{state_file().string()});
    ASSERT_TRUE(field_program_->first_line());
    ASSERT_TRUE(eventually([&] { return testing::sway_focuses(*sway_, field_program_->pid()); }, 20s))
        << "the compositor never focused the field";
    ASSERT_TRUE(eventually([&] { return fields_->read(field_program_->pid()).has_value(); }, 20s))
        << "the field never showed on the accessibility bus";
    ASSERT_TRUE(eventually([&] { return (front_ = paste::frontmost_app(*apps_)).has_value(); }, 20s))
        << "the accessibility bus named no program in front";
    desk_.emplace(paste::PasteDesk{.apps = *apps_,
                                   .clipboard = clipboard_,
                                   .keys = *keys_,
                                   .input_events = counters_,
                                   .fields = *fields_,
                                   .accessibility = access_,
                                   .shell = shell_,
                                   .clock = runtime_.clock(),
                                   .live = {.chars = live_chars_, .text = live_text_},
                                   .targets = state_.targets,
                                   .clipboard_state = state_.clipboard_state,
                                   .dictation = state_.dictation,
                                   .lock = state_.lock,
                                   .main_window_position = state_.main_window_position,
                                   .paste_by_typing = true});
  }

  std::filesystem::path state_file() const { return folder_.path() / "field.state"; }
  std::string field_text() const { return read_field_state(state_file()).text; }
  std::optional<paste::PasteOutcome> paste(const std::string& text) {
    paste::set_previous_app(front_, state_.targets);
    return off_the_test_thread([&] { return paste::system_paste_transcription(*desk_, {text, true, false}); });
  }
  std::optional<std::expected<paste::ScratchResult, std::string>> scratch() {
    return off_the_test_thread([&] { return paste::scratch_last_dictation(*desk_); });
  }

  std::optional<testing::HeadlessSway> sway_;
  std::optional<testing::PrivateSessionBus> bus_;
  std::unique_ptr<platform::WaylandVirtualKeyboard> keys_;
  std::unique_ptr<platform::AtspiFocusedFieldReader> fields_;
  std::optional<platform::LayeredDesktopApps> apps_;
  test::TempFolder folder_;
  std::optional<testing::ChildProgram> field_program_;
  std::optional<paste::TargetApp> front_;
  platform::MemoryClipboard clipboard_;
  platform::UnavailableInputEventCounters counters_;
  platform::VirtualKeyboardAccess access_;
  platform::MemoryShell shell_;
  std::atomic<std::uint64_t> live_chars_{0};
  Guarded<std::string> live_text_;
  paste::PasteState state_;
  TaskRuntime runtime_{1, 1};
  std::optional<paste::PasteDesk> desk_;
};

TEST_F(WaylandPasteTest, ADictationIsTypedIntoTheFocusedWaylandFieldAndScratchThatTakesItOut) {
  EXPECT_EQ(front_->pid, field_program_->pid());
  EXPECT_EQ(front_->name, "fw_text_field_app");
  const std::string dictated = "The adjuster approved the roof claim — 1 200 €.";
  const auto pasted = paste(dictated);
  ASSERT_TRUE(pasted && pasted->has_value()) << (pasted && !pasted->has_value() ? pasted->error() : "");
  EXPECT_TRUE(**pasted);
  // The paste ends once the field has taken the keys: its text, and what "scratch that" checks, are
  // known at once.
  EXPECT_EQ(field_text(), dictated);
  const auto last = state_.dictation.last.get();
  ASSERT_TRUE(last && last->fp_after.has_value()) << "the field was not read once it took the keys";
  EXPECT_EQ(last->target.pid, field_program_->pid());
  // "Pasted into …" names the program the accessibility bus named.
  EXPECT_EQ(state_.targets.last_paste_app.get(), std::optional<std::string>("fw_text_field_app"));

  const auto scratched = scratch();
  ASSERT_TRUE(scratched && scratched->has_value()) << (scratched && !scratched->has_value() ? scratched->error() : "");
  EXPECT_EQ((*scratched)->message, "Removed the last dictation");
  EXPECT_TRUE((*scratched)->removed);
  EXPECT_TRUE(eventually([&] { return field_text().empty(); }, 10s)) << field_text();

  // A text with a blank: the blank is left selected, ready to be typed over.
  const std::string letter = "Dear ___, your claim is approved.";
  const auto blank = paste(letter);
  ASSERT_TRUE(blank && blank->has_value());
  EXPECT_TRUE(eventually(
      [&] {
        return read_field_state(state_file()) == FieldState{letter, 5, 3};
      },
      10s))
      << read_field_state(state_file()).text << " " << read_field_state(state_file()).start << "+"
      << read_field_state(state_file()).length;
}

// Right after a take the pill (or any window the desktop opens) may hold the focus: "scratch that"
// waits for the field that took the dictation to have it back, checks that field and takes the
// dictation out, instead of answering that it went somewhere else.
TEST_F(WaylandPasteTest, ScratchThatRightAfterATypedPasteWaitsForTheFieldThatTookIt) {
  const std::string dictated = "Claim 4471 is approved.";
  const auto pasted = paste(dictated);
  ASSERT_TRUE(pasted && pasted->has_value() && **pasted);
  // Another window comes up and takes the focus, as the pill does on sway.
  test::TempFolder other;
  std::optional<testing::ChildProgram> pill;
  pill.emplace(FW_TEXT_FIELD_APP, std::vector<std::string>{(other.path() / "pill.state").string()});
  ASSERT_TRUE(pill->first_line());
  ASSERT_TRUE(eventually([&] { return testing::sway_focuses(*sway_, pill->pid()); }, 20s));

  std::optional<std::expected<paste::ScratchResult, std::string>> scratched;
  std::thread worker([&] { scratched = paste::scratch_last_dictation(*desk_); });
  pill.reset();  // the pill goes; the compositor gives the focus back
  worker.join();
  ASSERT_TRUE(scratched && scratched->has_value()) << (scratched && !scratched->has_value() ? scratched->error() : "");
  EXPECT_EQ((*scratched)->message, "Removed the last dictation");
  EXPECT_TRUE(eventually([&] { return field_text().empty(); }, 10s)) << field_text();
}

// Every route of a paste on this desktop, checked in the field byte for byte: typed through the
// virtual keyboard, any character, control characters other than line ends and tabs left out; a
// long text in rounds the field takes in where the clipboard cannot reach the field; and through
// the compositor's data control and one paste where it can.
TEST_F(WaylandPasteTest, EveryRouteOfAPasteBringsTheWholeTextIntoTheField) {
  auto data_control = platform::WaylandDataControlClipboard::open();
  ASSERT_TRUE(data_control) << "sway offered no data control";
  const std::string every_control = test::every_control_character();
  const char* wanted = std::getenv("FW_TYPED_TEXT_CHARS");
  const std::string long_typed = test::dictated_text(wanted != nullptr ? std::stoul(wanted) : 3'000);
  struct Case {
    const char* route;
    bool clipboard_reaches;
    std::string text;
    std::string arrives;  // a one-line field takes no line end or tab
    const char* note;
  };
  const Case cases[] = {
      {"typed, any character", false, "Héllo, ü € ñ 你", "Héllo, ü € ñ 你", nullptr},
      {"typed, control characters left out", false, every_control, "Claimclosed",
       "62 control characters were left out"},
      {"typed in rounds, a long text", false, long_typed, long_typed, nullptr},
      {"pasted through data control, a long text", true, test::dictated_text(100'000), test::dictated_text(100'000),
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    paste::PasteDesk desk = *desk_;
    clipboard_.set_reaches_unfocused_writes(c.clipboard_reaches);
    paste::PasteDesk routed{.apps = desk.apps,
                            .clipboard = c.clipboard_reaches ? static_cast<platform::Clipboard&>(*data_control)
                                                             : static_cast<platform::Clipboard&>(clipboard_),
                            .keys = desk.keys,
                            .input_events = desk.input_events,
                            .fields = desk.fields,
                            .accessibility = desk.accessibility,
                            .shell = desk.shell,
                            .clock = desk.clock,
                            .live = desk.live,
                            .targets = desk.targets,
                            .clipboard_state = desk.clipboard_state,
                            .dictation = desk.dictation,
                            .lock = desk.lock,
                            .main_window_position = desk.main_window_position,
                            .paste_by_typing = true};
    paste::set_previous_app(front_, state_.targets);
    const auto pasted = off_the_test_thread([&] {
      return paste::system_paste_transcription(routed, {c.text, true, false});
    });
    ASSERT_TRUE(pasted && pasted->has_value()) << (pasted && !pasted->has_value() ? pasted->error() : "");
    EXPECT_TRUE(**pasted);
    EXPECT_TRUE(eventually([&] { return field_text().size() >= c.arrives.size(); }, 60s)) << field_text().size();
    EXPECT_TRUE(field_text() == c.arrives) << field_text().size() << " bytes, " << c.arrives.size() << " wanted";
    EXPECT_EQ(state_.dictation.report.get().note, c.note ? std::optional<std::string>(c.note) : std::nullopt);
    // The field empty again for the next case.
    ASSERT_TRUE(keys_->post({platform::Key::Home, true, {.shift = true}}));
    ASSERT_TRUE(keys_->post({platform::Key::Home, false, {.shift = true}}));
    ASSERT_TRUE(keys_->post({platform::Key::Backspace, true, {}}));
    ASSERT_TRUE(keys_->post({platform::Key::Backspace, false, {}}));
    ASSERT_TRUE(eventually([&] { return field_text().empty(); }, 10s));
  }
}

}  // namespace
}  // namespace ferrowhistle::shell

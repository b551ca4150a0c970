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
#include "platform/linux/wayland/sway_desktop_apps.h"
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

// The desktop's keyboard on a seat without a keyboard layout, as a portal's keys are there: it makes
// no character of a take, which then goes through the clipboard and the paste key; it reaches the
// native windows.
class LayoutlessKeys final : public platform::SyntheticKeys {
 public:
  explicit LayoutlessKeys(platform::SyntheticKeys& keys) : keys_(keys) {}
  bool post(const platform::KeyEvent& event) override { return keys_.post(event); }
  std::expected<void, std::string> type_unicode(std::string_view text) override { return keys_.type_unicode(text); }
  bool reaches_wayland_windows() override { return true; }
  bool types_all_of(std::string_view) override { return false; }

 private:
  platform::SyntheticKeys& keys_;
};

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
                                   .targets = state_.targets,
                                   .clipboard_state = state_.clipboard_state,
                                   .dictation = state_.dictation,
                                   .lock = state_.lock,
                                   .main_window_position = state_.main_window_position,
                                   .paste_by_typing = true});
  }

  std::filesystem::path state_file() const { return folder_.path() / "field.state"; }
  // Another field program, started now and so focused, once its field shows on the bus.
  std::unique_ptr<testing::ChildProgram> start_field(const std::string& program, const std::string& state,
                                                     std::vector<std::string> options = {}) {
    options.insert(options.begin(), (folder_.path() / state).string());
    auto started = std::make_unique<testing::ChildProgram>(program, options);
    EXPECT_TRUE(started->first_line());
    EXPECT_TRUE(eventually([&] { return testing::sway_focuses(*sway_, started->pid()); }, 20s));
    EXPECT_TRUE(eventually([&] { return fields_->read(started->pid()).has_value(); }, 20s));
    return started;
  }
  // Gives `program` the focus; the program in front once the bus names it.
  std::optional<paste::TargetApp> focus(const testing::ChildProgram& program) {
    std::optional<paste::TargetApp> front;
    EXPECT_TRUE(testing::sway_focus(*sway_, program.pid()));
    EXPECT_TRUE(eventually(
        [&] {
          front = paste::frontmost_app(*apps_);
          return front && front->pid == program.pid();
        },
        20s));
    return front;
  }
  // The fixture's desk with another clipboard and keys.
  paste::PasteDesk desk_with(platform::Clipboard& clipboard, platform::SyntheticKeys& keys) const {
    paste::PasteDesk desk = *desk_;
    return paste::PasteDesk{.apps = desk.apps,
                            .clipboard = clipboard,
                            .keys = keys,
                            .input_events = desk.input_events,
                            .fields = desk.fields,
                            .accessibility = desk.accessibility,
                            .shell = desk.shell,
                            .clock = desk.clock,
                            .targets = desk.targets,
                            .clipboard_state = desk.clipboard_state,
                            .dictation = desk.dictation,
                            .lock = desk.lock,
                            .main_window_position = desk.main_window_position,
                            .paste_by_typing = true};
  }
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
  paste::PasteState state_;
  TaskRuntime runtime_{1, 1};
  std::optional<paste::PasteDesk> desk_;
};

TEST_F(WaylandPasteTest, ADictationIsTypedIntoTheFocusedWaylandFieldAndScratchThatTakesItOut) {
  EXPECT_EQ(front_->pid, field_program_->pid());
  EXPECT_EQ(front_->name, "fw_text_field_app");
  const std::string dictated = "The adjuster approved the roof claim — 1 200 €.";
  const auto pasted = paste(dictated);
  ASSERT_TRUE(pasted && pasted->has_value()) << (pasted && !pasted->has_value() ? pasted->error().message : "");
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
  // The typed keys reach a busy field a moment after the paste; a user's "scratch that" comes with
  // the next take, seconds later.
  ASSERT_TRUE(eventually([&] { return field_text() == dictated; }, 10s)) << field_text();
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

// A Qt field makes one undo step of keys typed in a row: its Undo takes two takes back at once.
// "Scratch that" puts the earlier one back and removes the last take alone.
TEST_F(WaylandPasteTest, ScratchThatInAFieldWhoseUndoStepHoldsTwoTakesLeavesTheFirst) {
  const std::string first = "The roof was checked.";
  const auto pasted = paste(first);
  ASSERT_TRUE(pasted && pasted->has_value() && **pasted);
  ASSERT_TRUE(eventually([&] { return field_text() == first; }, 10s)) << field_text();
  const auto again = paste("Photos attached.");
  ASSERT_TRUE(again && again->has_value() && **again);
  ASSERT_TRUE(eventually([&] { return field_text() == first + " Photos attached."; }, 10s)) << field_text();

  const auto scratched = scratch();
  ASSERT_TRUE(scratched && scratched->has_value()) << (scratched && !scratched->has_value() ? scratched->error() : "");
  EXPECT_EQ((*scratched)->message, "Removed the last dictation");
  EXPECT_TRUE(eventually([&] { return field_text() == first; }, 10s)) << field_text();
}

// Twenty takes in a row, each ending while a window of the program's own (the pill) still holds
// the focus: the program in front is named by the compositor itself, which brings the program the
// take began in back to the front every time, so every take is typed there and spaced from the one
// before.
TEST_F(WaylandPasteTest, EveryPasteOfARunOfTwentyNamesTheProgramInFront) {
  auto compositor_apps = platform::open_compositor_or_bus_apps();
  ASSERT_TRUE(compositor_apps);
  platform::LayeredDesktopApps apps(std::make_unique<platform::UnavailableDesktopApps>(), std::move(compositor_apps));
  const paste::PasteDesk base = *desk_;
  paste::PasteDesk desk{.apps = apps,
                        .clipboard = base.clipboard,
                        .keys = base.keys,
                        .input_events = base.input_events,
                        .fields = base.fields,
                        .accessibility = base.accessibility,
                        .shell = base.shell,
                        .clock = base.clock,
                        .targets = base.targets,
                        .clipboard_state = base.clipboard_state,
                        .dictation = base.dictation,
                        .lock = base.lock,
                        .main_window_position = base.main_window_position,
                        .paste_by_typing = true};
  const auto pill_program = folder_.path() / "ferrowhistle-pill";
  std::filesystem::create_symlink(FW_TEXT_FIELD_APP, pill_program);
  std::string expected;
  for (int take = 1; take <= 20; ++take) {
    SCOPED_TRACE("take " + std::to_string(take));
    // The take begins in the field: the program in front then is where it goes.
    ASSERT_TRUE(eventually([&] { return testing::sway_focuses(*sway_, field_program_->pid()); }, 20s));
    ASSERT_TRUE(paste::remember_previous_app(apps, state_.targets).has_value());
    auto pill = start_field(pill_program.string(), "pill.state");
    const std::string text = "Claim " + std::to_string(take) + " approved.";
    const auto pasted = off_the_test_thread([&] {
      return paste::system_paste_transcription(desk, {text, true, false});
    });
    pill.reset();
    ASSERT_TRUE(pasted && pasted->has_value()) << (pasted && !pasted->has_value() ? pasted->error().message : "");
    EXPECT_TRUE(**pasted);
    EXPECT_EQ(state_.targets.last_paste_app.get(), std::optional<std::string>(front_->name));
    const auto last = state_.dictation.last.get();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->target.pid, field_program_->pid());
    expected += (expected.empty() ? "" : " ") + text;
    ASSERT_TRUE(eventually([&] { return field_text() == expected; }, 10s)) << field_text();
  }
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
    ASSERT_TRUE(pasted && pasted->has_value()) << (pasted && !pasted->has_value() ? pasted->error().message : "");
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

// One space between dictations, typed through the virtual keyboard and pasted through the
// clipboard and the paste key: the field on the accessibility bus tells what is on either side of
// the caret. Fields of several lines, so that a line break stays in.
TEST_F(WaylandPasteTest, ATakeIsSpacedFromTheTextAroundTheCaretOnEveryRoute) {
  auto data_control = platform::WaylandDataControlClipboard::open();
  ASSERT_TRUE(data_control) << "sway offered no data control";
  LayoutlessKeys layoutless(*keys_);
  clipboard_.set_reaches_unfocused_writes(false);
  const auto mail = start_field(FW_TEXT_FIELD_APP, "mail.state", {"--lines"});
  const auto notes = start_field(FW_TEXT_FIELD_APP, "notes.state", {"--lines"});
  const auto text_of = [&](const char* state) { return read_field_state(folder_.path() / state).text; };
  struct Route {
    const char* name;
    paste::PasteDesk desk;
  };
  const Route routes[] = {
      {"typed through the virtual keyboard", desk_with(clipboard_, *keys_)},
      {"pasted through the clipboard", desk_with(*data_control, layoutless)},
  };
  const struct {
    const char* label;
    std::string earlier;  // the dictation before, into the same field unless `other_field`
    bool other_field;
    std::string typed_between;
    int caret_left;  // Left presses after that
    std::string take;
    std::string field;
  } cases[] = {
      {"a word", "The roof was checked", false, "", 0, "Photos attached.", "The roof was checked Photos attached."},
      {"a full stop", "The roof was checked.", false, "", 0, "Photos attached.",
       "The roof was checked. Photos attached."},
      {"a space", "The roof was checked. ", false, "", 0, "Photos attached.", "The roof was checked. Photos attached."},
      {"a line break", "Roof:\n", false, "", 0, "Photos attached.", "Roof:\nPhotos attached."},
      {"an opening bracket", "Damage to the (", false, "", 0, "north wall)", "Damage to the (north wall)"},
      {"an empty field", "", false, "", 0, "Photos attached.", "Photos attached."},
      {"another field", "The roof was checked", true, "", 0, "Photos attached.", "Photos attached."},
      {"typed text between", "The roof was checked", false, " and the gutter", 0, "Photos attached.",
       "The roof was checked and the gutter Photos attached."},
      {"a word after the caret", "", false, "Roof checked", 7, "was", "Roof was checked"},
      {"closing punctuation in front of the take", "The roof", false, "", 0, ", and the gutter.",
       "The roof, and the gutter."},
  };
  const auto press = [&](platform::Key key, platform::KeyModifiers modifiers = {}) {
    ASSERT_TRUE(keys_->post({key, true, modifiers}));
    ASSERT_TRUE(keys_->post({key, false, modifiers}));
  };
  const auto take = [&](paste::PasteDesk& desk, const testing::ChildProgram& program, const char* state,
                        const std::string& text, const std::string& arrives) {
    paste::set_previous_app(focus(program), state_.targets);
    const auto pasted = off_the_test_thread([&] {
      return paste::system_paste_transcription(desk, {text, true, false});
    });
    ASSERT_TRUE(pasted && pasted->has_value()) << (pasted && !pasted->has_value() ? pasted->error().message : "");
    EXPECT_TRUE(eventually([&] { return text_of(state) == arrives; }, 10s)) << text_of(state);
  };
  for (const Route& route : routes) {
    paste::PasteDesk desk = route.desk;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(route.name) + ": " + c.label);
      paste::forget_last_dictation(state_.dictation);
      for (const auto& [program, state] :
           {std::pair{mail.get(), "mail.state"}, std::pair{notes.get(), "notes.state"}}) {
        if (text_of(state).empty()) continue;
        focus(*program);
        press(platform::Key::End, {.command = true});
        press(platform::Key::Home, {.command = true, .shift = true});
        press(platform::Key::Backspace);
        ASSERT_TRUE(eventually([&] { return text_of(state).empty(); }, 10s)) << text_of(state);
      }
      if (!c.earlier.empty()) {
        take(desk, c.other_field ? *mail : *notes, c.other_field ? "mail.state" : "notes.state", c.earlier, c.earlier);
      }
      if (!c.typed_between.empty()) {
        focus(*notes);
        ASSERT_TRUE(keys_->type_unicode(c.typed_between).has_value());
        for (int left = 0; left < c.caret_left; ++left) press(platform::Key::LeftArrow);
        const auto wanted = c.earlier + c.typed_between;
        ASSERT_TRUE(eventually(
            [&] {
              const FieldState now = read_field_state(folder_.path() / "notes.state");
              return now.text == wanted && now.start == static_cast<int>(wanted.size()) - c.caret_left;
            },
            10s))
            << text_of("notes.state");
      }
      take(desk, *notes, "notes.state", c.take, c.field);
    }
  }
}

// A take that went through the clipboard and the paste key while the pill still held the focus
// (a window named like this program, which the bus never names as the program in front): "scratch
// that" right after knows the field it went to and takes the take out with its space.
TEST_F(WaylandPasteTest, ScratchThatRightAfterAClipboardPasteTakesOutTheTakeAndItsSpace) {
  auto data_control = platform::WaylandDataControlClipboard::open();
  ASSERT_TRUE(data_control) << "sway offered no data control";
  LayoutlessKeys layoutless(*keys_);
  platform::UnavailableDesktopApps no_x11_window;
  paste::PasteDesk desk = desk_with(*data_control, layoutless);
  paste::PasteDesk focused{.apps = no_x11_window,
                           .clipboard = desk.clipboard,
                           .keys = desk.keys,
                           .input_events = desk.input_events,
                           .fields = desk.fields,
                           .accessibility = desk.accessibility,
                           .shell = desk.shell,
                           .clock = desk.clock,
                           .targets = desk.targets,
                           .clipboard_state = desk.clipboard_state,
                           .dictation = desk.dictation,
                           .lock = desk.lock,
                           .main_window_position = desk.main_window_position,
                           .keys_reach_x11_only = true,
                           .focused_programs = &*apps_};
  ASSERT_TRUE(keys_->type_unicode("The roof was checked").has_value());
  ASSERT_TRUE(eventually([&] { return field_text() == "The roof was checked"; }, 10s)) << field_text();

  // The take began in the field; at its end the pill has the focus.
  paste::set_previous_app(front_, state_.targets);
  state_.targets.stop_target.set(paste::OwnOrNone{});
  const auto pill_program = folder_.path() / "ferrowhistle-pill";
  std::filesystem::create_symlink(FW_TEXT_FIELD_APP, pill_program);
  auto pill = start_field(pill_program.string(), "pill.state");
  std::optional<paste::PasteOutcome> pasted;
  std::thread worker([&] { pasted = paste::system_paste_transcription(focused, {"Photos attached.", true, false}); });
  // Once the paste has looked for the focused program, the pill goes and the compositor gives the
  // focus back.
  EXPECT_TRUE(eventually([&] { return !state_.targets.previous_app.get().has_value(); }, 10s));
  pill.reset();
  worker.join();
  ASSERT_TRUE(pasted && pasted->has_value()) << (pasted && !pasted->has_value() ? pasted->error().message : "");
  EXPECT_TRUE(**pasted);
  EXPECT_TRUE(eventually([&] { return field_text() == "The roof was checked Photos attached."; }, 10s)) << field_text();
  const auto last = state_.dictation.last.get();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->target.pid, field_program_->pid());

  const auto scratched = off_the_test_thread([&] { return paste::scratch_last_dictation(focused); });
  ASSERT_TRUE(scratched && scratched->has_value()) << (scratched && !scratched->has_value() ? scratched->error() : "");
  EXPECT_EQ((*scratched)->message, "Removed the last dictation");
  EXPECT_TRUE(eventually([&] { return field_text() == "The roof was checked"; }, 10s)) << field_text();
}

}  // namespace
}  // namespace ferrowhistle::shell

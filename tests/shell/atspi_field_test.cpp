// "Scratch that" and the "___" blank in another program's real text field: a Qt line edit (and a
// GTK 3 entry, which has no Undo) on a private X server, read through a private accessibility
// bus, the dictation pasted through the real clipboard and XTest keys. A password field there is
// never read.
#include <gtest/gtest.h>

#include <atspi/atspi.h>
#include <QClipboard>
#include <QGuiApplication>

#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "../platform/linux/child_program.h"
#include "platform/linux/atspi/atspi_focused_field.h"
#include "platform/linux/xvfb.h"
#include "services/paste/hotkey_paste.h"
#include "services/paste/scratch_that.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "x11_editor_window.h"
#include "x11_paste_desk.h"

// After Qt: Xlib defines names Qt uses.
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

namespace ferrowhistle::shell {
namespace {

using namespace std::chrono_literals;

// What the field program last wrote: its text, selection start and selection length.
struct FieldState {
  std::string text;
  int start = -1;
  int length = -1;
  bool operator==(const FieldState&) const = default;
};

FieldState field_state(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  FieldState state;
  const auto second = all.rfind('\t');
  const auto first = second == std::string::npos ? std::string::npos : all.rfind('\t', second - 1);
  if (first == std::string::npos) return state;
  state.text = all.substr(0, first);
  state.start = std::stoi(all.substr(first + 1, second - first - 1));
  state.length = std::stoi(all.substr(second + 1));
  return state;
}

// Plays the window manager: the field's window is the only client, the active one, and focused.
// The program prints its window's id before its toolkit has sent the map, and X gives the focus
// only to a window on screen. Whether the window came on screen.
bool make_active(const std::string& display_name, unsigned long window) {
  // Until the toolkit's requests reach the server, the window may not even exist there.
  const auto previous = XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
  Display* d = XOpenDisplay(display_name.c_str());
  const bool shown = spin_until([&] {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(d, window, &attributes) && attributes.map_state == IsViewable;
  });
  if (shown) {
    const Window root = DefaultRootWindow(d);
    XChangeProperty(d, root, XInternAtom(d, "_NET_CLIENT_LIST", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&window), 1);
    XChangeProperty(d, root, XInternAtom(d, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&window), 1);
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
  }
  XCloseDisplay(d);
  XSetErrorHandler(previous);
  return shown;
}

// The user's pointer over the right end of `window`, past any text in it, pressing `button` and
// letting it go, as a mouse does through the X server.
void press_button_in(const std::string& display_name, unsigned long window, unsigned int button) {
  Display* d = XOpenDisplay(display_name.c_str());
  XWindowAttributes attributes{};
  XGetWindowAttributes(d, window, &attributes);
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(d, window, DefaultRootWindow(d), attributes.width - 10, attributes.height / 2, &x, &y, &child);
  XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
  XTestFakeButtonEvent(d, button, True, CurrentTime);
  XTestFakeButtonEvent(d, button, False, CurrentTime);
  XSync(d, False);
  XCloseDisplay(d);
}

// Whether the program shows a focused password field on the accessibility bus: the field is
// there to be read, and the reader must still refuse it.
bool shows_focused_password_field(std::int64_t pid) {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  bool found = false;
  for (gint i = 0; desktop && !found && i < atspi_accessible_get_child_count(desktop, nullptr); ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (app && atspi_accessible_get_process_id(app, nullptr) == static_cast<guint>(pid)) {
      atspi_accessible_clear_cache(app);
      std::vector<AtspiAccessible*> nodes{app};
      while (!nodes.empty() && !found) {
        AtspiAccessible* node = nodes.back();
        nodes.pop_back();
        AtspiStateSet* states = atspi_accessible_get_state_set(node);
        found = atspi_accessible_get_role(node, nullptr) == ATSPI_ROLE_PASSWORD_TEXT &&
                atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
        g_object_unref(states);
        for (gint c = 0; c < atspi_accessible_get_child_count(node, nullptr); ++c) {
          if (AtspiAccessible* child = atspi_accessible_get_child_at_index(node, c, nullptr)) nodes.push_back(child);
        }
        g_object_unref(node);
      }
      for (AtspiAccessible* node : nodes) g_object_unref(node);
    } else if (app) {
      g_object_unref(app);
    }
  }
  if (desktop) g_object_unref(desktop);
  return found;
}

// The user's own keyboard: the X server's keyboard device, beside the one XTest's keys come
// through, a key held down on it as a hand holds it.
class UsersKeyboard {
 public:
  explicit UsersKeyboard(const std::string& display_name) : display_(XOpenDisplay(display_name.c_str())) {
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display_, XIAllDevices, &count);
    for (int i = 0; i < count && device_ == nullptr; ++i) {
      if (devices[i].use == XISlaveKeyboard &&
          std::string_view(devices[i].name).find("XTEST") == std::string_view::npos) {
        device_ = XOpenDevice(display_, static_cast<XID>(devices[i].deviceid));
      }
    }
    XIFreeDeviceInfo(devices);
  }
  ~UsersKeyboard() {
    if (device_ != nullptr) XCloseDevice(display_, device_);
    XCloseDisplay(display_);
  }
  UsersKeyboard(const UsersKeyboard&) = delete;
  UsersKeyboard& operator=(const UsersKeyboard&) = delete;

  bool opened() const { return device_ != nullptr; }
  void hold(KeySym key) { press(key, true); }
  void let_go(KeySym key) { press(key, false); }

 private:
  void press(KeySym key, bool down) {
    XTestFakeDeviceKeyEvent(display_, device_, XKeysymToKeycode(display_, key), down ? True : False, nullptr, 0,
                            CurrentTime);
    XSync(display_, False);
  }
  Display* display_;
  XDevice* device_ = nullptr;
};

template <class F>
auto on_worker(F work) {
  std::optional<decltype(work())> result;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    result = work();
    finished = true;
  });
  const bool done = spin_until([&] { return finished.load(); }, 20s);
  worker.join();
  EXPECT_TRUE(done);
  return result;
}

// A private X server and accessibility bus, and the reader of other programs' fields, started
// first: it turns the desktop's accessibility on, which the field programs then see.
class AtspiFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XInitThreads();
    server_.emplace();
    ASSERT_TRUE(server_->running());
    ::setenv("DISPLAY", server_->display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    bus_.emplace(std::vector{testing::accessibility_bus_service()});
    ASSERT_TRUE(bus_->running());
    application_.emplace(argc_, argv_);
    fields = platform::AtspiFocusedFieldReader::open();
    ASSERT_TRUE(fields);
  }

  // Starts a field program, gives its window the focus and waits until its field can be read.
  std::unique_ptr<testing::ChildProgram> start_field(const std::string& program,
                                                     const std::vector<std::string>& arguments) {
    auto started = std::make_unique<testing::ChildProgram>(program, arguments);
    EXPECT_TRUE(started->first_line());
    if (!started->first_line()) return nullptr;
    EXPECT_TRUE(make_active(server_->display(), std::stoul(*started->first_line())));
    if (!spin_until([&] { return fields->read(started->pid()).has_value(); }, 20s)) {
      ADD_FAILURE() << "the field never showed on the accessibility bus";
      return nullptr;
    }
    return started;
  }
  bool activate(const testing::ChildProgram& program) {
    return make_active(server_->display(), std::stoul(*program.first_line()));
  }
  const std::string& display() const { return server_->display(); }

  test::TempFolder folder;
  std::unique_ptr<platform::AtspiFocusedFieldReader> fields;

 private:
  std::optional<testing::Xvfb> server_;
  std::optional<testing::PrivateSessionBus> bus_;
  int argc_ = 1;
  char name_[17] = "atspi_field_test";
  char* argv_[2] = {name_, nullptr};
  std::optional<QGuiApplication> application_;
};

TEST_F(AtspiFieldTest, ScratchThatTakesTheDictationOutABlankIsLeftSelectedAndAPasswordIsNeverRead) {
  const auto state_file = folder.path() / "field.state";
  const auto field_program = start_field(FW_TEXT_FIELD_APP, {state_file.string()});
  ASSERT_TRUE(field_program);

  X11PasteParts parts;
  ASSERT_TRUE(parts.opened());
  paste::PasteDesk desk = parts.desk(*fields);
  const auto front = paste::frontmost_app(*parts.apps);
  ASSERT_TRUE(front);
  ASSERT_EQ(front->pid, field_program->pid());

  const std::string dictated = "The adjuster approved the roof claim.";
  paste::set_previous_app(front, parts.targets);
  const auto pasted = on_worker([&] { return paste::system_paste_transcription(desk, {dictated, true, false}); });
  ASSERT_TRUE(pasted && pasted->has_value()) << (pasted && !pasted->has_value() ? pasted->error().message : "");
  ASSERT_TRUE(spin_until([&] { return field_state(state_file).text == dictated; })) << field_state(state_file).text;
  // The field as it was just after the paste, which "scratch that" checks against.
  ASSERT_TRUE(spin_until([&] {
    const auto last = parts.dictation.last.get();
    return last && last->fp_after.has_value();
  })) << "the field was not read after the paste";

  const auto scratched = on_worker([&] { return paste::scratch_last_dictation(desk); });
  ASSERT_TRUE(scratched && scratched->has_value()) << (scratched && !scratched->has_value() ? scratched->error() : "");
  EXPECT_EQ((*scratched)->message, "Removed the last dictation");
  EXPECT_TRUE((*scratched)->removed);
  EXPECT_TRUE(spin_until([&] { return field_state(state_file).text.empty(); })) << field_state(state_file).text;

  // A shortcut's text with a blank: the blank is selected, ready to be typed over.
  const std::string letter = "Dear ___, your claim is approved.";
  paste::set_previous_app(front, parts.targets);
  const auto blank = on_worker([&] { return paste::system_paste_transcription(desk, {letter, true, false}); });
  ASSERT_TRUE(blank && blank->has_value());
  EXPECT_TRUE(spin_until([&] {
    return field_state(state_file) == FieldState{letter, 5, 3};
  })) << field_state(state_file).text
      << " " << field_state(state_file).start << "+" << field_state(state_file).length;
  const auto read = fields->read(field_program->pid());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text, letter);
  EXPECT_EQ(read->selection_location, 5);
  EXPECT_EQ(read->selection_length, 3);

  // A password field: the dictation goes in, but its text is never read. The field took the
  // clipboard's text and nothing was typed since, so the caret follows the dictation: "scratch
  // that" presses it out with Backspace rather than trusting an Undo it cannot check.
  const auto password_file = folder.path() / "password.state";
  testing::ChildProgram password_program(FW_TEXT_FIELD_APP, {password_file.string(), "--password"});
  ASSERT_TRUE(password_program.first_line());
  ASSERT_TRUE(activate(password_program));
  ASSERT_TRUE(spin_until([&] { return shows_focused_password_field(password_program.pid()); }, 20s))
      << "the password field never showed on the accessibility bus";
  const auto secret_app = paste::frontmost_app(*parts.apps);
  ASSERT_TRUE(secret_app && secret_app->pid == password_program.pid());
  const std::string secret = "hunter2 claim 4471";
  paste::set_previous_app(secret_app, parts.targets);
  const auto typed = on_worker([&] { return paste::system_paste_transcription(desk, {secret, true, false}); });
  ASSERT_TRUE(typed && typed->has_value());
  ASSERT_TRUE(spin_until([&] { return field_state(password_file).text == secret; })) << field_state(password_file).text;
  EXPECT_FALSE(fields->read(password_program.pid()));
  EXPECT_FALSE(parts.dictation.last.get()->fp_after.has_value());
  const auto erased = on_worker([&] { return paste::scratch_last_dictation(desk); });
  ASSERT_TRUE(erased && erased->has_value());
  EXPECT_TRUE((*erased)->removed);
  EXPECT_EQ((*erased)->message, "Removed the last dictation");
  EXPECT_TRUE(spin_until([&] { return field_state(password_file).text.empty(); })) << field_state(password_file).text;
  EXPECT_FALSE(fields->read(password_program.pid()));
}

// A field that cannot be read loses the take by Backspace only where nothing since can have moved
// its caret: any button pressed there since, as the X server's own counts see it, leaves the
// field as it is, and "scratch that" says why. The middle button pastes the primary selection
// at the pointer on X11; the back button moves a line edit's caret to the pointer, as every button
// but the right one does; a step of the wheel changes nothing there, and counts all the same.
TEST_F(AtspiFieldTest, InAFieldItCannotReadAnyButtonPressedSinceTheTakeLeavesTheFieldAsItIs) {
  const auto password_file = folder.path() / "password.state";
  testing::ChildProgram password_program(FW_TEXT_FIELD_APP, {password_file.string(), "--password"});
  ASSERT_TRUE(password_program.first_line());
  ASSERT_TRUE(activate(password_program));
  ASSERT_TRUE(spin_until([&] { return shows_focused_password_field(password_program.pid()); }, 20s))
      << "the password field never showed on the accessibility bus";
  const unsigned long window = std::stoul(*password_program.first_line());

  X11PasteParts parts;
  ASSERT_TRUE(parts.opened());
  paste::PasteDesk desk = parts.desk(*fields);
  const auto app = paste::frontmost_app(*parts.apps);
  ASSERT_TRUE(app && app->pid == password_program.pid());
  // What the user last selected: a middle click pastes it.
  const std::string primary = "PRIMARY-TEXT";
  QGuiApplication::clipboard()->setText(QString::fromStdString(primary), QClipboard::Selection);

  const struct {
    const char* label;
    unsigned int button;
    std::string take;
  } cases[] = {
      {"a middle click", 2, "foka furi gebu"},
      {"a step of the wheel", 5, "gime foka"},
      {"the back button", 8, "furi gebu gime foka"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string earlier = field_state(password_file).text;
    paste::set_previous_app(app, parts.targets);
    const auto pasted = on_worker([&] { return paste::system_paste_transcription(desk, {c.take, true, false}); });
    ASSERT_TRUE(pasted && pasted->has_value()) << (pasted && !pasted->has_value() ? pasted->error().message : "");
    ASSERT_TRUE(spin_until([&] {
      const std::string now = field_state(password_file).text;
      return now == earlier + c.take || now == earlier + " " + c.take;
    })) << field_state(password_file).text;

    const auto before_button = parts.counters->read();
    ASSERT_TRUE(before_button);
    const std::string taken = field_state(password_file).text;
    press_button_in(display(), window, c.button);
    ASSERT_TRUE(spin_until([&] { return parts.counters->read()->clicks() > before_button->clicks(); }))
        << "the X server's counts never showed the button";
    if (c.button == 2) {
      ASSERT_TRUE(spin_until([&] { return field_state(password_file).text == taken + primary; }))
          << field_state(password_file).text;
    }

    const std::string before_scratch = field_state(password_file).text;
    const auto keys_before_scratch = parts.counters->read()->key_down;
    const auto scratched = on_worker([&] { return paste::scratch_last_dictation(desk); });
    ASSERT_TRUE(scratched && scratched->has_value())
        << (scratched && !scratched->has_value() ? scratched->error() : "");
    EXPECT_FALSE((*scratched)->removed);
    EXPECT_EQ((*scratched)->message, "Nothing removed: this app does not let Ferrowhistle check its text.");
    EXPECT_EQ(parts.counters->read()->key_down, keys_before_scratch) << "a key was pressed in the field";
    EXPECT_EQ(field_state(password_file).text, before_scratch);
  }
}

// A GTK 3 entry has no Undo: the dictation is removed through the entry's editing interface,
// and only the dictation: what the user had typed before stays.
TEST_F(AtspiFieldTest, ScratchThatRemovesTheDictationFromAGtkEntryWhichHasNoUndo) {
  const auto state_file = folder.path() / "entry.state";
  const std::string typed = "Claim 4471 — ";
  const auto entry_program = start_field(FW_GTK_ENTRY_APP, {state_file.string(), typed});
  ASSERT_TRUE(entry_program);

  X11PasteParts parts;
  ASSERT_TRUE(parts.opened());
  paste::PasteDesk desk = parts.desk(*fields);
  const auto front = paste::frontmost_app(*parts.apps);
  ASSERT_TRUE(front && front->pid == entry_program->pid());

  const std::string dictated = "The adjuster approved the roof claim.";
  paste::set_previous_app(front, parts.targets);
  const auto pasted = on_worker([&] { return paste::system_paste_transcription(desk, {dictated, true, false}); });
  ASSERT_TRUE(pasted && pasted->has_value()) << (pasted && !pasted->has_value() ? pasted->error().message : "");
  ASSERT_TRUE(spin_until([&] { return field_state(state_file).text == typed + dictated; }))
      << field_state(state_file).text;
  ASSERT_TRUE(spin_until([&] {
    const auto last = parts.dictation.last.get();
    return last && last->fp_after.has_value();
  })) << "the entry was not read after the paste";

  const auto scratched = on_worker([&] { return paste::scratch_last_dictation(desk); });
  ASSERT_TRUE(scratched && scratched->has_value()) << (scratched && !scratched->has_value() ? scratched->error() : "");
  EXPECT_EQ((*scratched)->message, "Removed the last dictation");
  EXPECT_TRUE((*scratched)->removed);
  EXPECT_EQ(field_state(state_file).text, typed);
}

// A Shift the user holds on their keyboard when the take lands joins XTest's Ctrl+V, which a Qt
// line edit and a GTK entry then take as no paste: the paste waits for it to be let go and the
// take arrives. Held past the wait, no key is sent: the take waits on the clipboard, the paste
// says why, and "scratch that" says it was not pasted.
TEST_F(AtspiFieldTest, APasteWaitsForAShiftTheUserHoldsOnTheirKeyboard) {
  ferrowhistle::testing::LogCapture logs;
  UsersKeyboard keyboard(display());
  ASSERT_TRUE(keyboard.opened()) << "the X server has no keyboard device beside XTest's";
  const struct {
    const char* label;
    const char* program;
    bool let_go;
  } cases[] = {
      {"a Qt line edit, Shift let go during the wait", FW_TEXT_FIELD_APP, true},
      {"a GTK entry, Shift let go during the wait", FW_GTK_ENTRY_APP, true},
      {"a Qt line edit, Shift held on", FW_TEXT_FIELD_APP, false},
      {"a GTK entry, Shift held on", FW_GTK_ENTRY_APP, false},
  };
  std::size_t waits = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto state_file = folder.path() / (std::to_string(waits) + ".state");
    const auto program = start_field(c.program, {state_file.string()});
    ASSERT_TRUE(program);
    X11PasteParts parts;
    ASSERT_TRUE(parts.opened());
    paste::PasteDesk desk = parts.desk(*fields);
    paste::set_previous_app(paste::frontmost_app(*parts.apps), parts.targets);

    const std::string dictated = "The adjuster approved the roof claim.";
    keyboard.hold(XK_Shift_L);
    std::optional<paste::PasteOutcome> pasted;
    std::thread worker([&] { pasted = paste::system_paste_transcription(desk, {dictated, true, false}); });
    ++waits;
    const bool waiting = spin_until([&] { return logs.count_containing("keys wait for Shift to be let go") == waits; });
    if (c.let_go) keyboard.let_go(XK_Shift_L);
    ASSERT_TRUE(spin_until([&] { return pasted.has_value(); }, 30s));
    worker.join();
    if (!c.let_go) keyboard.let_go(XK_Shift_L);
    ASSERT_TRUE(waiting) << "the paste did not wait for the Shift held down";
    if (c.let_go) {
      ASSERT_TRUE(pasted->has_value()) << pasted->error().message;
      EXPECT_TRUE(**pasted);
      EXPECT_TRUE(spin_until([&] { return field_state(state_file).text == dictated; })) << field_state(state_file).text;
      continue;
    }
    ASSERT_FALSE(pasted->has_value());
    EXPECT_EQ(pasted->error().kind, paste::PasteFailureKind::ModifiersHeld);
    EXPECT_EQ(pasted->error().message,
              "Nothing was pasted while Shift was held down. The whole text is on your clipboard: click where you "
              "want it and press Ctrl+V.");
    EXPECT_EQ(parts.clipboard.read_text(5s), dictated);
    const auto scratched = on_worker([&] { return paste::scratch_last_dictation(desk); });
    ASSERT_TRUE(scratched && scratched->has_value());
    EXPECT_EQ((*scratched)->message, "Nothing to remove: the last dictation was not pasted.");
    EXPECT_EQ(field_state(state_file).text, "");
  }
}

// A busy program reads the clipboard well after the paste key (the entry holds up its event loop
// for 1.5 s first): the dictation still arrives, and the user's own clipboard comes back after.
TEST_F(AtspiFieldTest, APasteIntoAFieldThatReadsTheClipboardLateStillArrives) {
  const auto state_file = folder.path() / "entry.state";
  const auto entry_program = start_field(FW_GTK_ENTRY_APP, {state_file.string(), "", "1500"});
  ASSERT_TRUE(entry_program);

  X11PasteParts parts;
  ASSERT_TRUE(parts.opened());
  paste::PasteDesk desk = parts.desk(*fields);
  const auto front = paste::frontmost_app(*parts.apps);
  ASSERT_TRUE(front && front->pid == entry_program->pid());
  const std::string users_own = "Policy 88-1200, copied by the user";
  ASSERT_TRUE(parts.clipboard.write_text(users_own, false));

  const std::string dictated = "The adjuster approved the roof claim.";
  paste::set_previous_app(front, parts.targets);
  const auto pasted = on_worker([&] { return paste::system_paste_transcription(desk, {dictated, true, false}); });
  ASSERT_TRUE(pasted && pasted->has_value()) << (pasted && !pasted->has_value() ? pasted->error().message : "");
  EXPECT_TRUE(**pasted);
  EXPECT_TRUE(spin_until([&] { return field_state(state_file).text == dictated; }, 20s))
      << field_state(state_file).text;
  EXPECT_TRUE(spin_until([&] { return parts.clipboard.read_text(500ms) == users_own; }, 20s))
      << "the user's clipboard did not come back";
}

}  // namespace
}  // namespace ferrowhistle::shell

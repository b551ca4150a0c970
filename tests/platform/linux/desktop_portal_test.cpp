// Global shortcuts and paste keys through the desktop portal, on a private session bus with a
// recording stand-in portal that answers through Request objects as the real one does.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "child_program.h"
#include "platform/linux/portal/late_portal_shortcuts.h"
#include "platform/linux/portal/portal_global_shortcuts.h"
#include "platform/linux/portal/portal_synthetic_keys.h"
#include "support/log_capture.h"
#include "support/platform/memory_clipboard.h"
#include "support/platform/memory_global_shortcuts.h"
#include "support/temp_folder.h"

namespace ferrowhistle::platform {
namespace {

using namespace std::chrono_literals;

const KeyChord kRecording{kControl | kShift, "space"};
const KeyChord kRecall{kControl | kShift, "v"};

// The ids name the shortcuts in the portal's calls and signals, while register_chord takes the
// chord; this list ties the two together, so toggle-recording stands for kRecording throughout.
std::vector<PortalShortcut> program_shortcuts() {
  return {{"toggle-recording", "Start and stop dictation", kRecording}, {"quick-recall", "Quick Recall", kRecall}};
}

// Waits for a condition the code under test makes true on its own threads.
bool eventually(const std::function<bool()>& condition) {
  // The condition is tried before the clock is read, so one that already holds costs no wait. It
  // is polled every 5 ms on the test's own thread, and data it shares with callbacks needs its own
  // lock or an atomic.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class DesktopPortalTest : public ::testing::Test {
 protected:
  std::vector<nlohmann::json> calls(std::string_view name = "") const {
    std::vector<nlohmann::json> found;
    // Read afresh at each call, in the order written. A file that does not exist gives no lines,
    // so the result is empty rather than an error.
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) {
      auto call = nlohmann::json::parse(line);
      if (name.empty() || call["call"] == name) found.push_back(std::move(call));
    }
    return found;
  }
  std::unique_ptr<testing::ChildProgram> start_portal(std::vector<std::string> options = {}) {
    options.insert(options.begin(), record.string());
    auto portal = std::make_unique<testing::ChildProgram>(FW_PORTAL_STANDIN, options);
    EXPECT_EQ(portal->first_line(), "ready");
    return portal;
  }
  // The stand-in sends Activated and Deactivated for the shortcut, as a key press on the desktop.
  void press_on_desktop(const char* id) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.ferrowhistle.test.PortalStandin",
        "Activate", g_variant_new("(s)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    g_object_unref(bus);
  }

  // The stand-in plays another program: one that copies `data` as `type`, or one that pastes.
  void other_program(const char* method, GVariant* arguments) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.ferrowhistle.test.PortalStandin",
        method, arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    g_object_unref(bus);
  }

  testing::PrivateSessionBus bus;
  test::TempFolder folder;
  std::filesystem::path record = folder.path() / "portal.jsonl";
  // Neither of these two folders is made here: the code under test has to create them.
  std::filesystem::path tokens = folder.path() / "data" / "desktop-portal";
};

TEST_F(DesktopPortalTest, BothShortcutsAreBoundOnceAndTheDesktopsTriggersRunThem) {
  ASSERT_TRUE(bus.running());
  auto portal = start_portal();
  auto shortcuts = PortalGlobalShortcuts::open(program_shortcuts());
  ASSERT_NE(shortcuts, nullptr);
  // Guards seen, which the handler fills while the test thread reads its size. The reset below
  // ends shortcuts before either of these locals is gone.
  std::mutex mutex;
  std::vector<std::pair<KeyChord, KeyState>> seen;
  ASSERT_TRUE(shortcuts
                  ->register_chord(kRecording,
                                   [&](const KeyChord& chord, KeyState state) {
                                     const std::lock_guard lock(mutex);
                                     seen.emplace_back(chord, state);
                                   })
                  .has_value());
  ASSERT_TRUE(shortcuts->register_chord(kRecall, [](const KeyChord&, KeyState) {}).has_value());
  // The desktop picks the trigger; the program cannot bind a chord of its own choosing.
  EXPECT_FALSE(shortcuts->register_chord({kControl, "f5"}, [](const KeyChord&, KeyState) {}).has_value());
  ASSERT_TRUE(eventually([&] { return shortcuts->settled(); }));

  const auto bound = calls("GlobalShortcuts.BindShortcuts");
  // Two registrations lead to one question that carries both shortcuts; a question for each would
  // make this 2.
  ASSERT_EQ(bound.size(), 1u);
  EXPECT_EQ(bound[0]["shortcuts"], nlohmann::json::parse(R"([
    {"id": "toggle-recording", "description": "Start and stop dictation", "preferred_trigger": "CTRL+SHIFT+space"},
    {"id": "quick-recall", "description": "Quick Recall", "preferred_trigger": "CTRL+SHIFT+v"}])"));
  EXPECT_EQ(shortcuts->assigned_trigger(kRecording), "Alt+toggle-recording");
  EXPECT_EQ(shortcuts->assigned_trigger(kRecall), "Alt+quick-recall");

  press_on_desktop("toggle-recording");
  ASSERT_TRUE(eventually([&] {
    // One press arrives as two events, Pressed and Released, so the wait is for a size of 2.
    const std::lock_guard lock(mutex);
    return seen.size() == 2;
  }));
  EXPECT_EQ(seen[0], std::make_pair(kRecording, KeyState::Pressed));
  EXPECT_EQ(seen[1], std::make_pair(kRecording, KeyState::Released));

  // Once unregistered, a press reaches nothing.
  shortcuts->unregister_all();
  EXPECT_FALSE(shortcuts->is_registered(kRecording));
  // Destroying the object closes the session, so this comes before the record is read.
  shortcuts.reset();
  EXPECT_EQ(calls("org.freedesktop.portal.Session.Close").size(), 1u) << "the session ends with the program";
}

TEST_F(DesktopPortalTest, ShortcutsTheDesktopKeepsAreListedNotBoundAgain) {
  ASSERT_TRUE(bus.running());
  auto portal = start_portal({"--bound"});
  auto shortcuts = PortalGlobalShortcuts::open(program_shortcuts());
  ASSERT_NE(shortcuts, nullptr);
  ASSERT_TRUE(eventually([&] { return shortcuts->settled(); }));
  EXPECT_EQ(calls("GlobalShortcuts.ListShortcuts").size(), 1u);
  EXPECT_TRUE(calls("GlobalShortcuts.BindShortcuts").empty()) << "no second question to the user";
  EXPECT_EQ(shortcuts->assigned_trigger(kRecording), "Alt+toggle-recording");
}

// The desktop runs shortcuts it kept from an earlier start as soon as the session exists, which is
// before the program's setup registers them: those presses wait for the registration.
TEST_F(DesktopPortalTest, APressBeforeTheShortcutIsRegisteredReachesItOnceItIs) {
  ASSERT_TRUE(bus.running());
  testing::LogCapture logs;
  auto portal = start_portal({"--bound"});
  auto shortcuts = PortalGlobalShortcuts::open(program_shortcuts());
  ASSERT_NE(shortcuts, nullptr);
  ASSERT_TRUE(eventually([&] { return shortcuts->settled(); }));
  press_on_desktop("toggle-recording");
  const std::string held = "shortcut toggle-recording pressed before the program was ready for it: kept until it is";
  // Waits for two such lines, one each for Pressed and Released. Registering sooner could let the
  // events arrive after the handler is there, and the test would pass without anything having been
  // kept.
  ASSERT_TRUE(logs.wait_for(spdlog::level::info, held, 2)) << logs.text();

  std::vector<std::pair<KeyChord, KeyState>> seen;
  const auto record = [&](const KeyChord& chord, KeyState state) { seen.emplace_back(chord, state); };
  ASSERT_TRUE(shortcuts->register_chord(kRecording, record).has_value());
  EXPECT_EQ(seen, (std::vector<std::pair<KeyChord, KeyState>>{{kRecording, KeyState::Pressed},
                                                              {kRecording, KeyState::Released}}));
}

TEST_F(DesktopPortalTest, WithoutTheInterfaceNothingIsOpened) {
  ASSERT_TRUE(bus.running());
  EXPECT_EQ(PortalGlobalShortcuts::open(program_shortcuts()), nullptr) << "no portal on the bus";
  {
    // The inner block ends this portal, and waits for its exit, before the next one starts on the
    // same bus.
    auto portal = start_portal({"--no-shortcuts"});
    EXPECT_EQ(PortalGlobalShortcuts::open(program_shortcuts()), nullptr);
  }
  auto portal = start_portal({"--no-remote-desktop"});
  EXPECT_EQ(PortalSyntheticKeys::open(tokens), nullptr);
}

// At login the portal often starts beside the program, after its first question: the shortcuts go
// through the fallback until the portal's name appears on the bus, then through the portal.
TEST_F(DesktopPortalTest, APortalThatStartsAfterTheProgramTakesTheShortcutsOver) {
  ASSERT_TRUE(bus.running());
  testing::LogCapture logs;
  // The raw pointer is taken before ownership moves on, and stays good while shortcuts holds the
  // fallback, also after the portal took over, when the test still asks it what is registered.
  auto owned = std::make_unique<MemoryGlobalShortcuts>();
  MemoryGlobalShortcuts* grabbed = owned.get();
  std::unique_ptr<GlobalShortcuts> fallback = std::move(owned);
  auto shortcuts = LatePortalShortcuts::open(fallback, program_shortcuts(), {"ferrowhistle", "Ferrowhistle"});
  ASSERT_NE(shortcuts, nullptr);
  EXPECT_EQ(fallback, nullptr);
  std::atomic<int> changes = 0;
  shortcuts->on_changed([&] { ++changes; });
  ASSERT_TRUE(shortcuts->register_chord(kRecording, [](const KeyChord&, KeyState) {}).has_value());
  EXPECT_TRUE(grabbed->is_registered(kRecording)) << "the fallback runs it meanwhile";
  EXPECT_EQ(shortcuts->runner(), ShortcutRunner::Program);
  // Holds the portal back until the first question has its answer. Started sooner, the portal
  // might answer that question itself, and the switch would not be tested.
  ASSERT_TRUE(eventually([&] {
    return logs.text().find("the desktop portal offers no org.freedesktop.portal.GlobalShortcuts") != std::string::npos;
  })) << "the first question was answered before the portal started";

  auto portal = start_portal();
  ASSERT_TRUE(eventually([&] { return shortcuts->runner() == ShortcutRunner::DesktopPortal; }));
  // Checked without a wait: the fallback's chord must be free by the time runner() names the
  // portal, or one key press could be handled twice.
  EXPECT_FALSE(grabbed->is_registered(kRecording)) << "the fallback let it go";
  // Told just after the switch, on the thread that made it.
  EXPECT_TRUE(eventually([&] { return changes.load() >= 1; }));
  EXPECT_NE(logs.text().find("the desktop portal started after the program: global shortcuts through the desktop "
                             "portal from now on"),
            std::string::npos);

  // Registered again, as the program does when told.
  std::atomic<int> pressed = 0;
  // The comparison adds 1 for Pressed and 0 for Released, so one press on the desktop gives
  // exactly 1.
  ASSERT_TRUE(
      shortcuts
          ->register_chord(kRecording, [&](const KeyChord&, KeyState state) { pressed += state == KeyState::Pressed; })
          .has_value());
  ASSERT_TRUE(eventually([&] { return shortcuts->assigned_trigger(kRecording) == "Alt+toggle-recording"; }));
  EXPECT_EQ(calls("GlobalShortcuts.BindShortcuts").size(), 1u);
  press_on_desktop("toggle-recording");
  ASSERT_TRUE(eventually([&] { return pressed == 1; }));
  EXPECT_FALSE(grabbed->is_registered(kRecording));
}

// The keyboard and the clipboard of a portal that starts after the program: nothing is typed and
// the other clipboard serves until the portal's name appears, then the session is asked for.
TEST_F(DesktopPortalTest, APortalThatStartsAfterTheProgramGivesTheKeyboardAndClipboardThen) {
  ASSERT_TRUE(bus.running());
  testing::LogCapture logs;
  const auto opening = std::chrono::steady_clock::now();
  auto keys = PortalSyntheticKeys::open(tokens);
  ASSERT_NE(keys, nullptr) << "a portal not running yet may still come";
  EXPECT_LT(std::chrono::steady_clock::now() - opening, 2s) << "the start does not wait for it";
  EXPECT_FALSE(keys->offered_at_open());
  auto fallback = std::make_unique<MemoryClipboard>();
  MemoryClipboard* other = fallback.get();
  auto clipboard = keys->clipboard(std::move(fallback));
  // Until a session exists both ways are shut: post reports false, so the caller can tell that
  // nothing was typed, and the copy lands in the other clipboard.
  EXPECT_FALSE(keys->reaches_wayland_windows());
  EXPECT_FALSE(keys->post({Key::V, true, {.command = true}}));
  ASSERT_TRUE(clipboard->write_text("Before the portal", false));
  EXPECT_EQ(other->text(), "Before the portal");
  ASSERT_TRUE(eventually([&] {
    return logs.text().find("the desktop portal offers no org.freedesktop.portal.RemoteDesktop") != std::string::npos;
  })) << "the first question was answered before the portal started";

  auto portal = start_portal();
  ASSERT_TRUE(eventually([&] { return keys->settled(); })) << logs.text();
  ASSERT_TRUE(keys->reaches_wayland_windows());
  ASSERT_TRUE(keys->post({Key::V, true, {.command = true}}));
  ASSERT_TRUE(keys->post({Key::V, false, {.command = true}}));
  // Two post calls make four key events, since the command modifier is pressed before V goes down
  // and let go after it comes up.
  EXPECT_EQ(calls("RemoteDesktop.NotifyKeyboardKeycode").size(), 4u);
  ASSERT_TRUE(clipboard->write_text("After the portal", false));
  EXPECT_EQ(calls("Clipboard.SetSelection").size(), 1u) << "the session's clipboard took over";
  EXPECT_NE(logs.text().find("the desktop portal is not running yet: its keyboard is asked for in the background"),
            std::string::npos);
  EXPECT_NE(logs.text().find("the desktop portal appeared on the session bus: asking it for a keyboard"),
            std::string::npos);
}

// A portal that runs and offers no keyboard is not asked again: the other ways are taken at once.
TEST_F(DesktopPortalTest, ARunningPortalWithoutAKeyboardIsNotWaitedFor) {
  ASSERT_TRUE(bus.running());
  auto portal = start_portal({"--no-remote-desktop"});
  EXPECT_EQ(PortalSyntheticKeys::open(tokens), nullptr);
}

TEST_F(DesktopPortalTest, APortalNotRunningIsNotStartedByTheQuestionAtStart) {
  ASSERT_TRUE(bus.running());
  testing::LogCapture logs;
  EXPECT_EQ(PortalGlobalShortcuts::open(program_shortcuts()), nullptr);
  // A null result alone could also mean a portal that was asked and lacks the interface; the log
  // tells the two apart.
  EXPECT_NE(logs.text().find("the desktop portal is not running"), std::string::npos);
  EXPECT_EQ(logs.text().find("offers no"), std::string::npos) << "not asked, so not started";
}

TEST_F(DesktopPortalTest, TheKeyboardIsAskedForOnceAndItsTokenKeptOwnerOnly) {
  ASSERT_TRUE(bus.running());
  testing::LogCapture logs;
  auto portal = start_portal();
  {
    auto keys = PortalSyntheticKeys::open(tokens);
    ASSERT_NE(keys, nullptr);
    ASSERT_TRUE(eventually([&] { return keys->settled(); }));
    ASSERT_TRUE(keys->reaches_wayland_windows());
    ASSERT_TRUE(keys->post({Key::V, true, {.command = true}}));
    ASSERT_TRUE(keys->post({Key::V, false, {.command = true}}));
  }
  const auto selected = calls("RemoteDesktop.SelectDevices");
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0]["types"], 1) << "keyboard only";
  EXPECT_EQ(selected[0]["persist_mode"], 2) << "kept until the user revokes it";
  EXPECT_EQ(selected[0]["restore_token"], "");
  std::vector<std::pair<int, int>> keys;
  // State 1 is a press and 0 a release; the pairs keep the order sent, which matters because Ctrl
  // has to be down around V.
  for (const auto& call : calls("RemoteDesktop.NotifyKeyboardKeycode")) keys.emplace_back(call["code"], call["state"]);
  // Ctrl down, V down, V up, Ctrl up, as evdev key codes.
  EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{29, 1}, {47, 1}, {47, 0}, {29, 0}}));

  const auto token_file = tokens / std::string(kRestoreTokenAccount);
  struct stat file {};
  ASSERT_EQ(::stat(token_file.c_str(), &file), 0);
  // The mask leaves out the file-type bits that st_mode also carries. 0600 here and 0700 for the
  // folder let the owner alone read the token, which spares its holder the desktop's question.
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  struct stat holder {};
  ASSERT_EQ(::stat(tokens.c_str(), &holder), 0);
  EXPECT_EQ(holder.st_mode & 0777, 0700u);

  // A later start hands the token back, so the desktop need not ask, and keeps the new one.
  {
    auto keys = PortalSyntheticKeys::open(tokens);
    ASSERT_NE(keys, nullptr);
    ASSERT_TRUE(eventually([&] { return keys->settled(); }));
    EXPECT_TRUE(keys->reaches_wayland_windows());
  }
  const auto again = calls("RemoteDesktop.SelectDevices");
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[1]["restore_token"], "restore-1");
  std::ifstream kept(token_file);
  std::string token;
  std::getline(kept, token);
  // The token changes with each start: restore-1 was stored by the first and handed back by the
  // second, whose own restore-2 replaced it. Keeping the old one would offer the desktop an
  // already used token next time.
  EXPECT_EQ(token, "restore-2");
  EXPECT_EQ(logs.text().find("restore-"), std::string::npos) << "the token is never logged";
}

TEST_F(DesktopPortalTest, AKeyboardTheUserOrDesktopRefusesTypesNothingAndSaysSo) {
  ASSERT_TRUE(bus.running());
  // The portal's response codes: 1 when the user cancels, 2 when the request ends another way.
  // Both must leave the program in the same state.
  for (const char* refusal : {"--refuse=1", "--refuse=2"}) {
    SCOPED_TRACE(refusal);
    // Both rounds use the same path, and the empty checks below must see this round's calls and no
    // earlier ones.
    std::filesystem::remove(record);
    auto portal = start_portal({refusal});
    auto keys = PortalSyntheticKeys::open(tokens);
    ASSERT_NE(keys, nullptr);
    // Here settled means that the question is answered, not that it was granted: it turns true on
    // a refusal as well.
    ASSERT_TRUE(eventually([&] { return keys->settled(); }));
    EXPECT_FALSE(keys->reaches_wayland_windows());
    EXPECT_FALSE(keys->post({Key::V, true, {.command = true}}));
    EXPECT_FALSE(keys->type_unicode("claim").has_value());
    EXPECT_TRUE(calls("RemoteDesktop.NotifyKeyboardKeycode").empty());
    EXPECT_TRUE(calls("RemoteDesktop.NotifyKeyboardKeysym").empty());
    EXPECT_FALSE(std::filesystem::exists(tokens / std::string(kRestoreTokenAccount)));
  }
}

TEST_F(DesktopPortalTest, TypedTextGoesAsKeysymsOfItsCharacters) {
  ASSERT_TRUE(bus.running());
  auto portal = start_portal();
  auto keys = PortalSyntheticKeys::open(tokens);
  ASSERT_NE(keys, nullptr);
  ASSERT_TRUE(eventually([&] { return keys->settled(); }));
  // Escape, Backspace and Delete are never keys; "\r\n" is one Return.
  ASSERT_TRUE(keys->type_unicode("a\x1b\b\x7f\xC3\xA9\xE2\x82\xAC\xE4\xBD\xA0\r\n").has_value());
  // Only presses are kept, so a key pressed and released counts once. The text holds eight
  // characters, with "\r\n" taken as one, and three of them are left out, which leaves five keys.
  std::vector<int> pressed;
  for (const auto& call : calls("RemoteDesktop.NotifyKeyboardKeysym")) {
    if (call["state"] == 1) pressed.push_back(call["code"]);
  }
  // 'a', 'é' (Latin-1), '€' (EuroSign), '你' (Unicode range), Return.
  EXPECT_EQ(pressed, (std::vector<int>{0x61, 0xe9, 0x20ac, 0x01004f60, 0xff0d}));
  EXPECT_FALSE(keys->type_unicode("\xFF").has_value()) << "not UTF-8";
}

// Within the keyboard's session the desktop lets the program set and read the clipboard without
// the focus; until then, and where it does not, the program's other clipboard serves.
TEST_F(DesktopPortalTest, TheSessionsClipboardIsWhatOtherProgramsPasteAndWhatTheyCopyIsRead) {
  ASSERT_TRUE(bus.running());
  auto portal = start_portal();
  auto keys = PortalSyntheticKeys::open(tokens);
  ASSERT_NE(keys, nullptr);
  auto fallback = std::make_unique<MemoryClipboard>();
  MemoryClipboard* other = fallback.get();
  auto clipboard = keys->clipboard(std::move(fallback));
  ASSERT_TRUE(eventually([&] { return keys->settled(); }));
  // Asked for with the session, before it started.
  const auto all = calls();
  // The record keeps the order of the calls, so comparing positions shows which came first; the
  // portal takes a clipboard request only before the session starts.
  const auto asked =
      std::find_if(all.begin(), all.end(), [](const auto& c) { return c["call"] == "Clipboard.RequestClipboard"; });
  const auto started =
      std::find_if(all.begin(), all.end(), [](const auto& c) { return c["call"] == "RemoteDesktop.Start"; });
  ASSERT_NE(asked, all.end());
  EXPECT_LT(asked - all.begin(), started - all.begin());

  const std::int64_t before = clipboard->change_count();
  ASSERT_TRUE(clipboard->write_text("Roof damage — 1 200 €", true));
  EXPECT_GT(clipboard->change_count(), before);
  EXPECT_EQ(other->writes(), 0) << "the portal took the copy";
  const auto set = calls("Clipboard.SetSelection");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0]["mime_types"][0], "text/plain;charset=utf-8");
  // The second argument of write_text, true, has the private marker offered as a further type
  // beside the text.
  EXPECT_NE(set[0]["mime_types"].dump().find(kPrivateMarkerType), std::string::npos);
  EXPECT_EQ(clipboard->read_text(2s), "Roof damage — 1 200 €");

  // Each program that takes the text is a hand-over, which a paste waits for before the user's
  // clipboard goes back; the private marker taken alone is none.
  const auto handovers = clipboard->text_handovers();
  ASSERT_TRUE(handovers) << "the desktop asks the session for every paste";
  other_program("Paste", g_variant_new("(s)", "text/plain;charset=utf-8"));
  ASSERT_TRUE(eventually([&] { return !calls("Clipboard.SelectionWriteDone").empty(); }));
  const auto pasted = calls("Clipboard.SelectionWriteDone")[0];
  EXPECT_EQ(pasted["success"], true);
  EXPECT_EQ(pasted["data"], "Roof damage — 1 200 €");
  EXPECT_EQ(clipboard->text_handovers(), *handovers + 1);
  other_program("Paste", g_variant_new("(s)", std::string(kPrivateMarkerType).c_str()));
  ASSERT_TRUE(eventually([&] { return calls("Clipboard.SelectionWriteDone").size() == 2; }));
  EXPECT_EQ(clipboard->text_handovers(), *handovers + 1);

  // Another program's copy is read through the desktop, and put back under its own type.
  const std::int64_t ours = clipboard->change_count();
  // The count taken just before tells this copy from the test's own writes, and a rise means that
  // the copy has been noticed and can be read.
  other_program("Copy", g_variant_new("(ss)", "text/plain;charset=utf-8", "Policy 42"));
  ASSERT_TRUE(eventually([&] { return clipboard->change_count() > ours; }));
  EXPECT_EQ(clipboard->read_text(2s), "Policy 42");
  const auto saved = clipboard->snapshot(1s);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->not_kept.empty());
  // One item with one type and its bytes. Restoring it claims the clipboard again with that type
  // alone, so the private marker of the earlier copy is not attached to another program's text.
  EXPECT_EQ(saved->items, (std::vector<ClipboardItem>{{{"text/plain;charset=utf-8", "Policy 42"}}}));
  ASSERT_TRUE(clipboard->restore(saved->items));
  EXPECT_EQ(calls("Clipboard.SetSelection").back()["mime_types"], nlohmann::json::array({"text/plain;charset=utf-8"}));
}

TEST_F(DesktopPortalTest, WithoutTheSessionsClipboardTheOtherClipboardServes) {
  ASSERT_TRUE(bus.running());
  // Two ways to end up without the session's clipboard: the portal offers none, or the whole
  // session is refused. The checks are the same for both.
  for (const char* option : {"--no-clipboard", "--refuse=1"}) {
    SCOPED_TRACE(option);
    std::filesystem::remove(record);
    auto portal = start_portal({option});
    auto keys = PortalSyntheticKeys::open(tokens);
    ASSERT_NE(keys, nullptr);
    auto fallback = std::make_unique<MemoryClipboard>();
    MemoryClipboard* other = fallback.get();
    auto clipboard = keys->clipboard(std::move(fallback));
    ASSERT_TRUE(eventually([&] { return keys->settled(); }));
    // With the portal out of play, a false from the other clipboard has to reach the caller;
    // swallowed, it would let a paste go ahead with old text.
    other->set_refuses_writes(true);
    EXPECT_FALSE(clipboard->write_text("Not copied", false)) << "a refusal is not hidden";
    other->set_refuses_writes(false);
    ASSERT_TRUE(clipboard->write_text("Copied here", false));
    EXPECT_EQ(other->text(), "Copied here");
    ASSERT_EQ(other->hand_over_text(), "Copied here");
    EXPECT_EQ(clipboard->text_handovers(), std::optional<std::uint64_t>(1)) << "its hand-overs are counted there";
    EXPECT_TRUE(calls("Clipboard.SetSelection").empty());
  }
}

// The first question starts a portal the bus knows how to start, and waits for it: the desktop may
// take many seconds at login. The stand-in's start is held until the test lets it go.
TEST(LatePortalTest, TheFirstQuestionWaitsWhileTheBusStartsThePortal) {
  // No fixture here, since this bus needs a service to start, and the fixture's bus has none.
  test::TempFolder folder;
  const auto started = folder.path() / "started";
  const auto go = folder.path() / "go";
  const auto record = folder.path() / "portal.jsonl";
  // The FIFO holds the portal's start: the shell's read blocks on opening it until a writer comes.
  ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
  const std::string portal_command = "/bin/sh -c \"export DBUS_SESSION_BUS_ADDRESS=$DBUS_STARTER_ADDRESS; touch " +
                                     started.string() + "; read line < " + go.string() +
                                     "; exec " FW_PORTAL_STANDIN " " + record.string() + "\"";
  // Lets the held start go once it waits; a start that never came is not waited for.
  const std::function<bool()> release = [&] {
    // With O_NONBLOCK, opening for writing fails while no reader has the FIFO open, so false means
    // that the shell is not waiting yet; eventually(release) tries again until it is.
    const int fd = ::open(go.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return false;
    (void)!::write(fd, "go\n", 3);
    ::close(fd);
    return true;
  };
  // Lets a waiting shell go when an assertion leaves the test early. After a normal run nobody
  // reads the FIFO any more, and release just returns false.
  struct Released {
    const std::function<bool()>& release;
    ~Released() { (void)release(); }
  } released{release};
  testing::PrivateSessionBus bus({{"org.freedesktop.portal.Desktop", portal_command}});
  ASSERT_TRUE(bus.running());
  testing::LogCapture logs;
  std::unique_ptr<GlobalShortcuts> fallback = std::make_unique<MemoryGlobalShortcuts>();
  auto shortcuts = LatePortalShortcuts::open(fallback, program_shortcuts(), {"ferrowhistle", "Ferrowhistle"});
  ASSERT_NE(shortcuts, nullptr);
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(started); })) << "the question starts the portal";
  // The start is still held at the FIFO, so this sees the state between the question and its
  // answer.
  EXPECT_EQ(shortcuts->runner(), ShortcutRunner::Program) << "the program does not wait for it";
  ASSERT_TRUE(eventually(release));
  ASSERT_TRUE(eventually([&] { return shortcuts->runner() == ShortcutRunner::DesktopPortal; })) << logs.text();
  EXPECT_EQ(logs.text().find("offers no"), std::string::npos) << "the first question got its answer";
}

// The same for the keyboard and its clipboard: the question that starts the portal is waited for in
// the background, past the start's own deadline, and the session is had once it answers.
TEST(LatePortalTest, TheKeyboardsQuestionWaitsWhileTheBusStartsThePortal) {
  test::TempFolder folder;
  const auto started = folder.path() / "started";
  const auto go = folder.path() / "go";
  const auto record = folder.path() / "portal.jsonl";
  ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
  const std::string portal_command = "/bin/sh -c \"export DBUS_SESSION_BUS_ADDRESS=$DBUS_STARTER_ADDRESS; touch " +
                                     started.string() + "; read line < " + go.string() +
                                     "; exec " FW_PORTAL_STANDIN " " + record.string() + "\"";
  // As in the test above, false until the shell waits on the FIFO.
  const std::function<bool()> release = [&] {
    const int fd = ::open(go.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return false;
    (void)!::write(fd, "go\n", 3);
    ::close(fd);
    return true;
  };
  struct Released {
    const std::function<bool()>& release;
    ~Released() { (void)release(); }
  } released{release};
  testing::PrivateSessionBus bus({{"org.freedesktop.portal.Desktop", portal_command}});
  ASSERT_TRUE(bus.running());
  testing::LogCapture logs;
  auto keys = PortalSyntheticKeys::open(folder.path() / "tokens");
  ASSERT_NE(keys, nullptr);
  // Asked for while there is no session yet; the same object must move to the session's clipboard
  // later, which the write at the end shows.
  auto clipboard = keys->clipboard(std::make_unique<MemoryClipboard>());
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(started); })) << "the question starts the portal";
  EXPECT_FALSE(keys->reaches_wayland_windows()) << "the program does not wait for it";
  ASSERT_TRUE(eventually(release));
  ASSERT_TRUE(eventually([&] { return keys->settled(); })) << logs.text();
  EXPECT_TRUE(keys->reaches_wayland_windows()) << logs.text();
  EXPECT_NE(logs.text().find("the desktop portal started after the program and offers a keyboard"), std::string::npos);
  EXPECT_EQ(logs.text().find("offers no"), std::string::npos) << "the first question got its answer";
  ASSERT_TRUE(clipboard->write_text("Through the session", false));
  std::ifstream in(record);
  // Searched as plain text: calls() belongs to the fixture, which this test does not use.
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(in), {}).find("Clipboard.SetSelection"), std::string::npos);
}

}  // namespace
}  // namespace ferrowhistle::platform

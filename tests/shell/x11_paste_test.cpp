// A paste end to end on a private X server: a real X11 window that owns the clipboard with the
// user's words receives dictated text through the real clipboard (Qt's) and XTest keys, and the
// clipboard holds the user's words again after the restore.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/task_runtime.h"
#include "platform/linux/x11_accessibility.h"
#include "platform/linux/x11_desktop_apps.h"
#include "platform/linux/x11_input_events.h"
#include "platform/linux/x11_synthetic_keys.h"
#include "platform/linux/xvfb.h"
#include "platform/memory/memory_shell.h"
#include "platform/unavailable_desktop.h"
#include "services/paste/hotkey_paste.h"
#include "shell/qt_pasteboard.h"
#include "support/log_capture.h"
#include "x11_editor_window.h"

namespace ferrowhistle::shell {
namespace {

using namespace std::chrono_literals;

TEST(X11PasteTest, TheTextArrivesThroughTheClipboardAndXTestAndTheUsersClipboardComesBack) {
  XInitThreads();
  testing::Xvfb server;
  ASSERT_TRUE(server.running());
  ::setenv("DISPLAY", server.display().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  int argc = 1;
  char name[] = "x11_paste_test";
  char* argv[] = {name, nullptr};
  QGuiApplication application(argc, argv);
  ferrowhistle::testing::LogCapture logs;

  // The target program's process: the window carries its pid, as a real program's would.
  const pid_t program = ::fork();
  if (program == 0) {
    ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  EditorWindow editor(server.display(), program);

  QtPasteboard pasteboard;
  auto apps = platform::X11DesktopApps::open();
  auto keys = platform::X11SyntheticKeys::open();
  auto counters = platform::X11InputEventCounters::open();
  auto accessibility = platform::X11Accessibility::open();
  ASSERT_TRUE(apps && keys && counters && accessibility);
  EXPECT_TRUE(accessibility->is_trusted()) << "Xvfb offers XTEST";
  platform::UnavailableFocusedFieldReader fields;
  platform::MemoryShell shell;
  std::atomic<std::uint64_t> live_chars{0};
  Guarded<std::string> live_text;
  paste::PasteTargetState targets;
  paste::ClipboardState clipboard;
  paste::DictationRecord dictation;
  AsyncMutex lock;
  TaskRuntime runtime(1, 1);
  paste::PasteDesk desk{.apps = *apps,
                        .pasteboard = pasteboard,
                        .keys = *keys,
                        .input_events = *counters,
                        .fields = fields,
                        .accessibility = *accessibility,
                        .shell = shell,
                        .clock = runtime.clock(),
                        .live = {.chars = live_chars, .text = live_text},
                        .targets = targets,
                        .clipboard = clipboard,
                        .dictation = dictation,
                        .lock = lock};
  const auto front = paste::frontmost_app(*apps);
  ASSERT_TRUE(front);
  EXPECT_EQ(front->name, "Notes");
  paste::set_previous_app(front, targets);
  const auto events_before = counters->read();
  ASSERT_TRUE(events_before);

  std::optional<paste::PasteOutcome> outcome;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    outcome = paste::system_paste_transcription(desk, {"Dictated through X11.", true, false});
    finished = true;
  });
  ASSERT_TRUE(spin_until([&] { return finished.load(); }));
  worker.join();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, true) << (outcome->has_value() ? "" : outcome->error());
  ASSERT_TRUE(spin_until([&] { return editor.text() == "Dictated through X11."; })) << editor.text();

  // The Ctrl+V counted as one key press (the Control key alone does not count).
  const auto record = dictation.last.get();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->expected_events, events_before->total() + 1);
  EXPECT_EQ(counters->read()->total(), events_before->total() + 1);

  ASSERT_TRUE(spin_until([&] { return logs.count_containing("paste #1: restore ran ok=true") == 1; })) << logs.text();
  editor.read_clipboard();
  ASSERT_TRUE(spin_until([&] { return editor.read_result().has_value(); }));
  EXPECT_EQ(editor.read_result(), "the user's earlier words");

  ::kill(program, SIGTERM);
  ::waitpid(program, nullptr, 0);
}

}  // namespace
}  // namespace ferrowhistle::shell

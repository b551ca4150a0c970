// The global expander end to end on a private X server: a trigger typed through XTest into a real
// X11 window is seen through the RECORD extension and replaced there by its expansion.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>

#include <cstdlib>

#include "core/task_runtime.h"
#include "platform/linux/x11/x11_input_monitor.h"
#include "platform/linux/x11/x11_synthetic_keys.h"
#include "platform/linux/xvfb.h"
#include "services/app_state/app_state.h"
#include "services/expander/snippet_store.h"
#include "services/global_expander/global_expander.h"
#include "shell/qt_clipboard.h"
#include "support/database_fixture.h"
#include "x11_editor_window.h"

namespace ferrowhistle::shell {
namespace {

TEST(X11ExpanderTest, ATriggerTypedIntoAWindowBecomesItsExpansion) {
  // This must come before any other Xlib call in the process, because the editor's connection is
  // used both by its own thread and by the test's.
  XInitThreads();
  testing::Xvfb server;
  ASSERT_TRUE(server.running());
  ::setenv("DISPLAY", server.display().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  // QGuiApplication keeps a reference to argc and uses argv for its whole life, so both are locals
  // that outlive it. DISPLAY and the platform name are set earlier because its constructor
  // connects to the server.
  int argc = 1;
  char name[] = "x11_expander_test";
  char* argv[] = {name, nullptr};
  QGuiApplication application(argc, argv);

  // The sleeping child lends the editor window a live process id that is not the test's own. It is
  // forked before the editor starts its thread, and _exit ends a child whose exec failed without
  // running the test's cleanup.
  const pid_t program = ::fork();
  if (program == 0) {
    ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  EditorWindow editor(server.display(), program);

  database::testing::TempFolder temp;
  auto state = AppState::create();
  state->db->set(database::testing::open_fresh(temp.path() / "ferrowhistle.db"));
  ASSERT_TRUE(expander::add_expander_snippet(state->db, {"addr", "1 Main St", "", false}, std::nullopt));

  QtClipboard clipboard;
  auto keys = platform::X11SyntheticKeys::open();
  ASSERT_TRUE(keys);
  platform::X11InputMonitor monitor(server.display().c_str());
  TaskRuntime runtime(1, 1);
  paste::ClipboardState clipboard_state;
  AsyncMutex lock;
  // Declared after everything the desk hands it, so it is destroyed before them.
  global_expander::GlobalExpander expander;
  const global_expander::ExpanderDesk desk{.monitor = monitor,
                                           .clipboard = clipboard,
                                           .keys = *keys,
                                           .clock = runtime.clock(),
                                           .clipboard_state = clipboard_state,
                                           .paste_lock = lock};
  const auto started = expander.toggle(state->db, desk, true);
  ASSERT_TRUE(started) << started.error();

  // The closing space is typed after the trigger and is still there after the expansion. The
  // editor drops characters only on Backspace, so the four letters of addr have to be erased by
  // key presses before 1 Main St arrives.
  ASSERT_TRUE(keys->type_unicode("Dear addr "));
  EXPECT_TRUE(spin_until([&] { return editor.text() == "Dear 1 Main St "; })) << editor.text();
  // The user's clipboard is back once the expansion is done.
  ASSERT_TRUE(spin_until([&] { return !expander.injecting(); }));
  // The answer goes to a separate result and leaves the typed text alone.
  editor.read_clipboard();
  ASSERT_TRUE(spin_until([&] { return editor.read_result().has_value(); }));
  EXPECT_EQ(editor.read_result(), "the user's earlier words");

  ASSERT_TRUE(expander.toggle(state->db, desk, false));
  // Switching off finishes while the event loop runs, so the test waits for it before the locals
  // go away.
  ASSERT_TRUE(spin_until([&] { return !expander.is_running(); }));
  ::kill(program, SIGTERM);
  ::waitpid(program, nullptr, 0);
}

}  // namespace
}  // namespace ferrowhistle::shell

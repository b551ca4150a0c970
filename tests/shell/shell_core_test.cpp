// The shell's pieces that need no running event loop: window events, the restart and exit paths of
// the run events, the context thread and the application context.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "services/backup/kept_preview.h"
#include "services/whisper/gpu_probe.h"
#include "shell/app_context.h"
#include "shell/context_thread.h"
#include "shell/run_events.h"
#include "shell/window_events.h"
#include "support/manual_clock.h"
#include "support/platform/memory_shell.h"
#include "support/temp_folder.h"

namespace ferrowhistle::shell {
namespace {

using platform::MemoryShell;

TEST(WindowEvents, ClosingAProgramWindowHidesItInstead) {
  for (const char* label : {"main", "overlay", "recall"}) {
    MemoryShell shell;
    ui::RecallShown recall;
    shell.show_window(label);
    EXPECT_TRUE(handle_window_event(shell, recall, {}, label, WindowEvent::CloseRequested)) << label;
    EXPECT_FALSE(shell.is_window_visible(label)) << label;
    EXPECT_TRUE(shell.window_exists(label)) << label;
  }
}

TEST(WindowEvents, OtherWindowsAndOtherEventsAreLeftToTheShell) {
  MemoryShell shell;
  ui::RecallShown recall;
  EXPECT_FALSE(handle_window_event(shell, recall, {}, "settings", WindowEvent::CloseRequested));
  EXPECT_FALSE(handle_window_event(shell, recall, {}, "Main", WindowEvent::CloseRequested));
  EXPECT_FALSE(handle_window_event(shell, recall, {}, "main", WindowEvent::FocusLost));
  EXPECT_TRUE(shell.operations().empty());
}

TEST(RunEvents, ARestartRequestLetsTheShellShutDownAndRelaunch) {
  whisper::GpuStartWatch gpu_start;
  backup::KeptPreview kept_backup;
  RunEnd run_end(gpu_start, kept_backup);
  run_end.handle({RunEventKind::ExitRequested, kRestartExitCode});
  EXPECT_TRUE(run_end.restart_requested());
  // The exit event after it returns (instead of ending the process) and clears the request.
  run_end.handle({RunEventKind::Exit, kRestartExitCode});
  EXPECT_FALSE(run_end.restart_requested());
}

// The process ends without destructors: a backup opened for a question is wiped on the way out.
TEST(RunEvents, AnExitRequestDropsTheKeptBackup) {
  // The orderly end also removes this process's running-instance marker, under this folder.
  test::TempFolder data;
  ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  whisper::GpuStartWatch gpu_start;
  auto kept_backup = std::make_shared<backup::KeptPreview>();
  testing::ManualClock clock;
  backup::SecretText plaintext(64);
  kept_backup->keep(clock, {"/backups/a.qzb", std::nullopt, false}, {}, std::move(plaintext));
  ASSERT_TRUE(kept_backup->holds());
  RunEnd run_end(gpu_start, *kept_backup);
  run_end.handle({RunEventKind::ExitRequested, std::nullopt});
  EXPECT_FALSE(kept_backup->holds());
}

TEST(ContextThread, RunsTheWorkOnANamedThreadWithTheRequestedStack) {
  std::size_t stack = 0;
  char name[16] = {};
  const auto result = run_on_thread("fw-app-context-thread", kContextThreadStack, [&] {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    pthread_getname_np(pthread_self(), name, sizeof name);
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_GE(stack, kContextThreadStack);
  EXPECT_STREQ(name, "fw-app-context-");
}

TEST(ContextThread, ReportsAFailureOfTheWork) {
  const auto result = run_on_thread("fw-ctx", kContextThreadStack, [] { throw std::runtime_error("no pages"); });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "no pages");
}

TEST(AppContext, RefusesToStartWithoutItsEmbeddedPages) {
  // This test program embeds no pages.
  EXPECT_THROW(create_app_context(), std::runtime_error);
  EXPECT_EQ(product_name(), "Ferrowhistle Insurance");
}

}  // namespace
}  // namespace ferrowhistle::shell

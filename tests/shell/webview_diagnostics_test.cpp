// The webview keeps its own diagnostics off the terminal and renders in software without a GPU.
#include "shell/webview_diagnostics.h"
#include "platform/program_environment.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include "support/log_capture.h"

namespace ferrowhistle::shell {
namespace {

using platform::webview_chromium_flags;
using platform::webview_refusal;

// Flags already given stay in front, in their order. What is missing is appended in a fixed order:
// log level, then GPU, then timer throttling.
TEST(WebviewChromiumFlags, QuietLoggingSoftwareRenderingAndUnthrottledTimersAreAddedOnlyWhereMissing) {
  struct Case {
    const char* given;
    bool gpu;
    const char* flags;
  };
  // A log level counts as given whatever its value, so 0 and 1 are kept and no second one is
  // added. The GPU flag is matched by its whole name: --disable-gpu-compositing does not stand in
  // for it, so without a GPU --disable-gpu is still appended.
  const Case cases[] = {
      {"", true, "--log-level=3 --disable-background-timer-throttling"},
      {"", false, "--log-level=3 --disable-gpu --disable-background-timer-throttling"},
      {"--no-sandbox --disable-gpu", false,
       "--no-sandbox --disable-gpu --log-level=3 --disable-background-timer-throttling"},
      {"--enable-logging --log-level=0", true, "--enable-logging --log-level=0 --disable-background-timer-throttling"},
      {"--log-level=1", false, "--log-level=1 --disable-gpu --disable-background-timer-throttling"},
      {"--disable-gpu-compositing", false,
       "--disable-gpu-compositing --log-level=3 --disable-gpu --disable-background-timer-throttling"},
      {"--disable-background-timer-throttling", true, "--disable-background-timer-throttling --log-level=3"},
  };
  for (const Case& c : cases) EXPECT_EQ(webview_chromium_flags(c.given, c.gpu), c.flags) << c.given;
}

// The windows draw in software exactly where the web view renders without a GPU, unless the user
// chose Qt Quick's back end.
TEST(WindowsDrawInSoftware, WhereTheWebViewHasNoGpuAndNoBackEndWasChosen) {
  // A flag with a value, such as --disable-gpu=1, counts as the flag, while a longer name that
  // merely begins with it does not. Naming a back end gives false even when that back end is
  // software itself, because the choice is then already made.
  const struct {
    const char* flags;
    const char* backend;
    bool software;
  } cases[] = {
      {"--log-level=3 --disable-gpu --disable-background-timer-throttling", "", true},
      {"--disable-gpu", "", true},
      {"--no-sandbox --disable-gpu=1", "", true},
      {"--log-level=3 --disable-background-timer-throttling", "", false},
      {"--disable-gpu-compositing", "", false},
      {"", "", false},
      {"--disable-gpu", "rhi", false},
      {"--disable-gpu", "software", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::windows_draw_in_software(c.flags, c.backend), c.software) << c.flags << " / " << c.backend;
  }
}

// As root the web view ends the process unless its sandbox is off; that start is refused with a
// sentence first, and no other.
TEST(WebviewRefusal, OnlyRootWithTheSandboxOnIsRefused) {
  // The sandbox can be off in two ways, through the separate boolean or through --no-sandbox among
  // the flags, and either one lifts the refusal for root. The --no-sandboxes row guards against
  // matching by prefix: it leaves the sandbox on, so root is still refused.
  const struct {
    bool root;
    bool sandbox_disabled;
    const char* flags;
    bool refused;
  } cases[] = {
      {true, false, "", true},
      {true, false, "--log-level=3 --disable-gpu", true},
      {true, false, "--no-sandboxes", true},
      {true, true, "", false},
      {true, false, "--disable-gpu --no-sandbox", false},
      {false, false, "", false},
  };
  for (const auto& c : cases) {
    // An empty result means the start may go ahead; otherwise the value is the sentence shown to
    // the user, so its opening words are checked too.
    const auto refusal = webview_refusal(c.root, c.sandbox_disabled, c.flags);
    EXPECT_EQ(refusal.has_value(), c.refused) << c.root << c.sandbox_disabled << c.flags;
    if (refusal) {
      EXPECT_TRUE(refusal->starts_with("Ferrowhistle cannot start as root")) << *refusal;
    }
  }
}

// Qt's own warnings are lowered to debug, the same level as its info and debug messages. Critical
// becomes warn and fatal becomes err.
TEST(QtMessages, GoToTheLogWithOnlyCriticalOnesAboveDebug) {
  EXPECT_EQ(qt_message_level(QtDebugMsg), log::Level::debug);
  EXPECT_EQ(qt_message_level(QtInfoMsg), log::Level::debug);
  EXPECT_EQ(qt_message_level(QtWarningMsg), log::Level::debug);
  EXPECT_EQ(qt_message_level(QtCriticalMsg), log::Level::warn);
  EXPECT_EQ(qt_message_level(QtFatalMsg), log::Level::err);

  // The capture has to exist before the message is sent. Qt's message handler is global to the
  // process, so the test puts the default one back with nullptr before it looks at the log;
  // otherwise later tests would still be routed.
  testing::LogCapture log;
  route_webview_messages();
  qWarning("QStandardPaths: XDG_RUNTIME_DIR not set");
  qInstallMessageHandler(nullptr);
  EXPECT_TRUE(log.contains(spdlog::level::debug, "QStandardPaths: XDG_RUNTIME_DIR not set"));
}

}  // namespace
}  // namespace ferrowhistle::shell

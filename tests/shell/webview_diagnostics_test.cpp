// The webview keeps its own diagnostics off the terminal and renders in software without a GPU.
#include "shell/webview_diagnostics.h"
#include "platform/program_environment.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include "support/log_capture.h"

namespace ferrowhistle::shell {
namespace {

using platform::webview_chromium_flags;

TEST(WebviewChromiumFlags, QuietLoggingSoftwareRenderingAndUnthrottledTimersAreAddedOnlyWhereMissing) {
  struct Case {
    const char* given;
    bool gpu;
    const char* flags;
  };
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

TEST(QtMessages, GoToTheLogWithOnlyCriticalOnesAboveDebug) {
  EXPECT_EQ(qt_message_level(QtDebugMsg), log::Level::debug);
  EXPECT_EQ(qt_message_level(QtInfoMsg), log::Level::debug);
  EXPECT_EQ(qt_message_level(QtWarningMsg), log::Level::debug);
  EXPECT_EQ(qt_message_level(QtCriticalMsg), log::Level::warn);
  EXPECT_EQ(qt_message_level(QtFatalMsg), log::Level::err);

  testing::LogCapture log;
  route_webview_messages();
  qWarning("QStandardPaths: XDG_RUNTIME_DIR not set");
  qInstallMessageHandler(nullptr);
  EXPECT_TRUE(log.contains(spdlog::level::debug, "QStandardPaths: XDG_RUNTIME_DIR not set"));
}

}  // namespace
}  // namespace ferrowhistle::shell

// A window's page in the real web engine, without a display: the pages a launch leaves for later
// load at their first use, what the program sends them before is not lost, and a page is hidden
// while its window is.
#include "shell/app_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWebEngineProfile>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell/page_scheme.h"

#if defined(__SANITIZE_ADDRESS__)
// When a page closes, Chromium inside Debian's web engine frees one of its own objects with a
// smaller size than it was made with; the suites that run the whole program skip the same check.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

namespace ferrowhistle::shell {
namespace {

class AppWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 1);
    register_page_scheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    static int argc = 1;
    static char name[] = "app_window_tests";
    static char* argv[] = {name, nullptr};
    application_ = new QApplication(argc, argv);  // one per process
    profile_ = new QWebEngineProfile(QString(), nullptr);
    profile_->installUrlSchemeHandler(kPageScheme, new PageSchemeHandler(profile_));
  }
  // The web engine's threads must end before the process does: left to the exit, they ran into
  // what the exit had already torn down (a SIGSEGV after every test had passed). The profile goes
  // before the application.
  static void TearDownTestSuite() {
    delete std::exchange(profile_, nullptr);
    delete std::exchange(application_, nullptr);
  }

  static std::unique_ptr<AppWindow> overlay_window() {
    WindowDefinition definition;
    definition.label = "overlay";
    definition.page = "overlay.html";
    definition.size = {480, 56};
    definition.focus_on_create = false;
    return std::make_unique<AppWindow>(
        definition, profile_, [](PageBridge&, int, const QString&, const QString&) {}, [](const QUrl&) {},
        [](const std::string&, WindowEvent) { return false; });
  }

  // What `expression` gives in the window's page once it gives `expected`; the last answer when the
  // deadline passes first. Each answer is waited for, however busy the machine; one that comes after
  // the deadline lands in state of its own, not in the ended wait's.
  static std::string wait_for_value(AppWindow& window, const QString& expression, const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string last;
    while (std::chrono::steady_clock::now() < deadline) {
      QEventLoop loop;
      auto answer = std::make_shared<std::optional<std::string>>();
      window.page()->runJavaScript(expression, [answer, loop = QPointer<QEventLoop>(&loop)](const QVariant& value) {
        *answer = value.toString().toStdString();
        if (loop) loop->quit();
      });
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      QTimer::singleShot(std::max(left, std::chrono::milliseconds(0)), &loop, &QEventLoop::quit);
      loop.exec();
      if (*answer) last = **answer;
      if (last == expected) break;
    }
    return last;
  }

  static inline QApplication* application_ = nullptr;
  static inline QWebEngineProfile* profile_ = nullptr;
};

// The first take's pill: its show and its state arrive before the page was ever asked for.
TEST_F(AppWindowTest, ScriptsForAPageNotLoadedYetRunInOrderOnceItHasLoaded) {
  auto window = overlay_window();
  window->run_script("window.__sent = (window.__sent || '') + 'recording,';");
  window->present();
  window->run_script("window.__sent = (window.__sent || '') + 'processing';");
  EXPECT_EQ(wait_for_value(*window, "String(window.__sent)", "recording,processing"), "recording,processing");
  EXPECT_EQ(wait_for_value(*window, "String(document.readyState)", "complete"), "complete");

  // Loaded once: a later show or load keeps the page and runs scripts at once.
  window->present();
  window->load_page();
  window->run_script("window.__sent += ',result';");
  EXPECT_EQ(wait_for_value(*window, "String(window.__sent)", "recording,processing,result"),
            "recording,processing,result");
}

TEST_F(AppWindowTest, APageLeftForLaterLoadsWhenItsWindowFirstShows) {
  auto window = overlay_window();
  EXPECT_TRUE(window->page()->url().isEmpty());
  window->present();
  const std::string url = page_url("overlay.html").toString().toStdString();
  EXPECT_EQ(wait_for_value(*window, "String(document.readyState === 'complete' && location.href)", url), url);
}

// A page loaded ahead of its window, or whose window went away, is hidden to the web engine: it
// draws nothing and asks for no frames until its window shows; it still runs the program's scripts.
TEST_F(AppWindowTest, APageIsHiddenWhileItsWindowIsNotShown) {
  auto window = overlay_window();
  window->load_page();
  const QString visibility = "String(document.readyState === 'complete' && document.visibilityState)";
  EXPECT_EQ(wait_for_value(*window, visibility, "hidden"), "hidden");
  window->run_script("window.__heard = 'yes';");
  EXPECT_EQ(wait_for_value(*window, "String(window.__heard)", "yes"), "yes");

  window->present();
  EXPECT_EQ(wait_for_value(*window, visibility, "visible"), "visible");
  window->put_away();
  EXPECT_EQ(wait_for_value(*window, visibility, "hidden"), "hidden");
  window->present();
  EXPECT_EQ(wait_for_value(*window, visibility, "visible"), "visible");
}

}  // namespace
}  // namespace ferrowhistle::shell

// A window's page in the real web engine, without a display: the pages a launch leaves for later
// load at their first use, what the program sends them before is not lost, a page is hidden while
// its window is, and a window put away goes at once, its view drawn off the screen after.
#include "shell/app_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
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

  // Runs the event loop until `done` holds or 30 s pass; whether it holds.
  static bool wait_until(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 30'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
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

// The engine hands over a few frames drawn just before it heard that the page is hidden; one no
// window draws is never taken, and the engine then asks for frames 60 times a second. A window put
// away goes at once, and its view is drawn off the screen afterwards, which takes them.
TEST_F(AppWindowTest, AWindowPutAwayGoesAtOnceAndItsViewIsDrawnOffTheScreenAfter) {
  auto window = overlay_window();
  bool loaded = false;
  QObject::connect(window->page(), &QWebEnginePage::loadFinished, [&loaded] { loaded = true; });
  window->present();
  ASSERT_TRUE(wait_until([&loaded] { return loaded; }));
  auto* drawing = qobject_cast<QQuickWidget*>(window->focusProxy());
  ASSERT_NE(drawing, nullptr) << "the engine no longer draws the page in a Qt Quick widget";
  int drawn_hidden = 0;
  QObject::connect(drawing->quickWindow(), &QQuickWindow::afterRendering, drawing, [&] {
    if (!window->isVisible()) ++drawn_hidden;
  });

  window->put_away();
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->on_screen());
  EXPECT_TRUE(wait_until([&] { return drawn_hidden > 0; })) << "the view was not drawn after the window went";
}

}  // namespace
}  // namespace ferrowhistle::shell

// Reading the Qt clipboard's text as the shortcut placeholders do: on the GUI thread at once, from another
// thread through the GUI thread, and never longer than the time-out when the GUI thread is busy.
#include "shell/qt_clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QWindow>

#include <future>

namespace ferrowhistle::shell {
namespace {

using namespace std::chrono_literals;

class QtClipboardTest : public ::testing::Test {
 protected:
  QtClipboardTest() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application_ = std::make_unique<QGuiApplication>(argc_, argv_);
    QGuiApplication::clipboard()->setText(QString::fromUtf8("Claim 4411\nÉtude"));
    clipboard_ = std::make_unique<QtClipboard>();
  }

  int argc_ = 1;
  char name_[16] = "clipboard_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> application_;
  std::unique_ptr<QtClipboard> clipboard_;  // made after the application
};

TEST_F(QtClipboardTest, TheGuiThreadReadsAtOnce) { EXPECT_EQ(clipboard_->read_text(0ms), "Claim 4411\nÉtude"); }

TEST_F(QtClipboardTest, AnotherThreadReadsThroughTheGuiThread) {
  auto read = std::async(std::launch::async, [this] { return clipboard_->read_text(5s); });
  while (read.wait_for(1ms) != std::future_status::ready) QCoreApplication::processEvents();
  EXPECT_EQ(read.get(), "Claim 4411\nÉtude");
}

TEST_F(QtClipboardTest, ABusyGuiThreadEndsTheReadAtTheTimeOut) {
  // The GUI thread waits here without running its events, as when it is stuck.
  auto read = std::async(std::launch::async, [this] { return clipboard_->read_text(50ms); });
  const auto answer = read.get();
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "The clipboard did not answer in time.");
  QCoreApplication::processEvents();  // the late read still finds its answer slot
}

// What the program writes is counted as handed over each time the desktop asks it for the text on
// another program's behalf, never when the program reads its own clipboard.
TEST_F(QtClipboardTest, TheTextHandedOverToOthersIsCountedAndTheProgramsOwnReadsAreNot) {
  ASSERT_TRUE(clipboard_->write_text("Claim 4471 approved", true));
  const auto before = clipboard_->text_handovers();
  ASSERT_TRUE(before);
  EXPECT_EQ(clipboard_->read_text(0ms), "Claim 4471 approved");
  EXPECT_TRUE(clipboard_->snapshot(1s));
  EXPECT_EQ(clipboard_->text_handovers(), before);
  // As the platform serves a paste: the data of the text's type.
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->data(QStringLiteral("text/plain")), QByteArray("Claim 4471 approved"));
  EXPECT_EQ(clipboard_->text_handovers(), *before + 1);
  // The private marker a clipboard manager reads is no paste.
  (void)data->data(QString::fromUtf8(platform::kPrivateMarkerType.data(), platform::kPrivateMarkerType.size()));
  EXPECT_EQ(clipboard_->text_handovers(), *before + 1);
}

// On a native Wayland connection other programs see this program's copy only while one of its
// windows has the focus: without it the write is refused, never reported as done.
TEST_F(QtClipboardTest, WritesThatNeedTheFocusAreRefusedWithoutIt) {
  QtClipboard focused_only(true);
  EXPECT_FALSE(focused_only.write_text("Not copied", false));
  EXPECT_FALSE(focused_only.restore({{{"text/plain", "Not restored"}}}));
  EXPECT_EQ(focused_only.read_text(0ms), "Claim 4411\nÉtude");

  QWindow window;
  window.resize(120, 80);
  window.show();
  window.requestActivate();
  for (int turns = 0; QGuiApplication::focusWindow() != &window && turns < 1000; ++turns) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  ASSERT_EQ(QGuiApplication::focusWindow(), &window);
  EXPECT_TRUE(focused_only.write_text("Copied with the focus", false));
  EXPECT_EQ(focused_only.read_text(0ms), "Copied with the focus");
}

}  // namespace
}  // namespace ferrowhistle::shell

#include "shell/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThread>

#include <future>
#include <memory>

namespace ferrowhistle::shell {

std::optional<std::string> QtClipboard::read_text(std::chrono::milliseconds timeout) {
  QCoreApplication* application = QCoreApplication::instance();
  if (qobject_cast<QGuiApplication*>(application) == nullptr) return std::nullopt;
  const auto read = [] { return QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdString(); };
  if (QThread::currentThread() == application->thread()) return read();
  // A read that answers after the time-out still lands in the promise, which it keeps alive.
  auto answer = std::make_shared<std::promise<std::string>>();
  auto text = answer->get_future();
  QMetaObject::invokeMethod(
      application, [answer, read] { answer->set_value(read()); }, Qt::QueuedConnection);
  if (text.wait_for(timeout) != std::future_status::ready) return std::nullopt;
  return text.get();
}

}  // namespace ferrowhistle::shell

#include "shell/webview_diagnostics.h"

#include <QMessageLogContext>
#include <QString>

namespace ferrowhistle::shell {
namespace {

constexpr log::Logger kQtLog{"ferrowhistle::shell::qt"};

void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const log::Level level = qt_message_level(type);
  if (!log::enabled(level)) return;
  std::string text = message.toStdString();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  const std::string_view category = context.category != nullptr ? context.category : "default";
  log::emit(kQtLog.target(), level, category == "default" ? text : std::string(category) + ": " + text);
}

}  // namespace

log::Level qt_message_level(QtMsgType type) {
  switch (type) {
    case QtCriticalMsg:
      return log::Level::warn;
    case QtFatalMsg:
      return log::Level::err;
    default:
      return log::Level::debug;
  }
}

void route_webview_messages() { qInstallMessageHandler(on_qt_message); }

}  // namespace ferrowhistle::shell

/*
 * Installs a process-wide handler that passes Qt's messages to the program's log. The message
 * about a broken X11 connection also ends the process through `ending_unasked`, before Qt gets to
 * call exit itself.
 */
#include "shell/webview_diagnostics.h"

#include <QMessageLogContext>
#include <QString>

#include "shell/unexpected_end.h"

namespace ferrowhistle::shell {
namespace {

constexpr log::Logger kQtLog{"ferrowhistle::shell::qt"};

// What Qt's X11 connection says just before it calls exit.
constexpr char kX11ConnectionBroke[] = "The X11 connection broke";

void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Comes before the level test so that this message is logged as an error whatever type Qt gave
  // it. `ending_unasked` returns when the end was asked for, and the message then takes the
  // ordinary path as well.
  if (message.startsWith(QLatin1String(kX11ConnectionBroke))) {
    log::emit(kQtLog.target(), log::Level::err, message.toStdString());
    ending_unasked();
  }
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

#include "shell/webview_diagnostics.h"

#include <unistd.h>

#include <QMessageLogContext>
#include <QString>

#include <cstdlib>
#include <filesystem>

namespace ferrowhistle::shell {
namespace {

constexpr log::Logger kQtLog{"ferrowhistle::shell::qt"};
constexpr std::string_view kFlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";

bool has_flag(std::string_view flags, std::string_view flag) {
  std::size_t at = 0;
  while ((at = flags.find(flag, at)) != std::string_view::npos) {
    const std::size_t end = at + flag.size();
    const bool starts = at == 0 || flags[at - 1] == ' ';
    const bool ends = end == flags.size() || flags[end] == ' ' || flags[end] == '=';
    if (starts && ends) return true;
    at = end;
  }
  return false;
}

void append(std::string& flags, std::string_view flag) {
  if (!flags.empty()) flags.push_back(' ');
  flags += flag;
}

void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const log::Level level = qt_message_level(type);
  if (!log::enabled(level)) return;
  std::string text = message.toStdString();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  const std::string_view category = context.category != nullptr ? context.category : "default";
  log::emit(kQtLog.target(), level, category == "default" ? text : std::string(category) + ": " + text);
}

}  // namespace

std::string webview_chromium_flags(std::string_view given, bool gpu_available) {
  std::string flags(given);
  if (!has_flag(flags, "--log-level") && !has_flag(flags, "--enable-logging")) append(flags, "--log-level=3");
  if (!gpu_available && !has_flag(flags, "--disable-gpu")) append(flags, "--disable-gpu");
  // A hidden window's page still runs the shortcut takes: its timers keep their time.
  if (!has_flag(flags, "--disable-background-timer-throttling")) append(flags, "--disable-background-timer-throttling");
  return flags;
}

bool gpu_render_node_available() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD") && ::access(entry.path().c_str(), R_OK | W_OK) == 0) {
      return true;
    }
  }
  return false;
}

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

std::optional<std::string> webview_refusal(bool root, bool sandbox_disabled, std::string_view chromium_flags) {
  if (!root || sandbox_disabled || has_flag(chromium_flags, "--no-sandbox")) return std::nullopt;
  return "Ferrowhistle cannot start as root: its web view does not run as root with its sandbox on. Start "
         "Ferrowhistle as your own user, or set QTWEBENGINE_DISABLE_SANDBOX=1 to run it without that sandbox.";
}

std::optional<std::string> webview_refusal() {
  const char* flags = std::getenv(std::string(kFlagsVariable).c_str());
  return webview_refusal(::geteuid() == 0, std::getenv("QTWEBENGINE_DISABLE_SANDBOX") != nullptr,
                         flags != nullptr ? flags : "");
}

void set_webview_flags() {
  const char* given = std::getenv(std::string(kFlagsVariable).c_str());
  const std::string flags = webview_chromium_flags(given != nullptr ? given : "", gpu_render_node_available());
  ::setenv(std::string(kFlagsVariable).c_str(), flags.c_str(), 1);
}

}  // namespace ferrowhistle::shell

#include "shell/shell_plugins.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

#include "core/log.h"
#include "platform/link_scope.h"
#include "shell/qt_shell.h"
#include "shell/run_events.h"

namespace ferrowhistle::shell {
namespace {

constexpr log::Logger kLog{"ferrowhistle::shell::plugins"};

commands::CommandAnswer null_answer() { return {true, "null"}; }
commands::CommandAnswer error_answer(std::string text) { return {false, std::move(text)}; }

template <class T>
commands::CommandAnswer answer(const std::expected<T, std::string>& result) {
  if (!result) return error_answer(result.error());
  if constexpr (std::is_same_v<T, bool>) return {true, *result ? "true" : "false"};
  return null_answer();
}

}  // namespace

std::string_view os_platform() {
#if defined(__APPLE__)
  return "macos";
#elif defined(_WIN32)
  return "windows";
#else
  return "linux";
#endif
}

bool LinkOpener::open(std::string_view url) const {
  if (!platform::is_openable_link(url)) {
    kLog.warn("refused to open a link outside the opening scope: {}", url);
    return false;
  }
  return QDesktopServices::openUrl(QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()))));
}

void LinkOpener::open(const QUrl& url) const { open(url.toString(QUrl::FullyEncoded).toStdString()); }

void ProcessControl::exit(int code) const {
  on_gui_thread([code] {
    handle_run_event({RunEventKind::ExitRequested, code});
    // Only a restart comes back here: let the event loop finish.
    QCoreApplication::exit(code);
  });
}

void ProcessControl::restart() const { exit(kRestartExitCode); }

std::optional<commands::CommandAnswer> ShellPlugins::handle_call(std::string_view name, const nlohmann::json& args) {
  if (name == "plugin:shell|open") {
    const auto path = args.is_object() ? args.find("path") : args.end();
    if (!args.is_object() || path == args.end() || !path->is_string()) {
      return error_answer("command open missing required key path");
    }
    const std::string url = path->get<std::string>();
    if (!platform::is_openable_link(url)) return error_answer("not allowed to open " + url);
    if (!shell.open(url)) return error_answer("could not open " + url);
    return null_answer();
  }
  if (name == "plugin:os|platform") return commands::CommandAnswer{true, "\"" + std::string(os_platform()) + "\""};
  if (name == "plugin:autostart|enable") return answer(autostart.enable());
  if (name == "plugin:autostart|disable") return answer(autostart.disable());
  if (name == "plugin:autostart|is_enabled") return answer(autostart.is_enabled());
  if (name == "plugin:process|exit") {
    const auto code = args.is_object() ? args.find("code") : args.end();
    process.exit(code != args.end() && code->is_number_integer() ? code->get<int>() : 0);
    return null_answer();
  }
  if (name == "plugin:process|restart") {
    process.restart();
    return null_answer();
  }
  return std::nullopt;
}

}  // namespace ferrowhistle::shell

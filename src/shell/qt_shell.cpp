#include "shell/qt_shell.h"

#include <QCoreApplication>
#include <QThread>

#include "shell/app_window.h"
#include "util/json_text.h"

namespace ferrowhistle::shell {
namespace {

bool on_gui_thread_now() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

QString payload_text(const nlohmann::ordered_json& payload) { return QString::fromStdString(json_text::dump(payload)); }

}  // namespace

void on_gui_thread(std::function<void()> work) {
  if (on_gui_thread_now()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

QtShell::QtShell(std::map<std::string, AppWindow*, std::less<>> windows) : windows_(std::move(windows)) {}

AppWindow* QtShell::find(std::string_view window) const {
  const auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second;
}

void QtShell::emit_all(std::string_view event, const nlohmann::ordered_json& payload) {
  on_gui_thread([this, name = QString::fromUtf8(event.data(), static_cast<qsizetype>(event.size())),
                 text = payload_text(payload)] {
    for (const auto& [label, window] : windows_) window->bridge().send_event(name, text);
  });
}

void QtShell::emit_to(std::string_view window, std::string_view event, const nlohmann::ordered_json& payload) {
  AppWindow* target = find(window);
  if (target == nullptr) return;
  on_gui_thread([target, name = QString::fromUtf8(event.data(), static_cast<qsizetype>(event.size())),
                 text = payload_text(payload)] { target->bridge().send_event(name, text); });
}

bool QtShell::eval_script(std::string_view window, std::string_view script) {
  AppWindow* target = find(window);
  if (target == nullptr) return false;
  on_gui_thread([target, source = QString::fromUtf8(script.data(), static_cast<qsizetype>(script.size()))] {
    target->page()->runJavaScript(source);
  });
  return true;
}

bool QtShell::window_exists(std::string_view window) { return find(window) != nullptr; }

void QtShell::show_window(std::string_view window) {
  if (AppWindow* target = find(window)) on_gui_thread([target] { target->present(); });
}

void QtShell::hide_window(std::string_view window) {
  if (AppWindow* target = find(window)) on_gui_thread([target] { target->hide(); });
}

namespace {
// Asks a question of a window on the GUI thread, from any thread.
template <class Question, class Answer = std::invoke_result_t<Question, AppWindow&>>
Answer ask_window(AppWindow* target, Question question) {
  if (target == nullptr) return Answer{};
  if (on_gui_thread_now()) return question(*target);
  Answer answer{};
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [target, &answer, &question] { answer = question(*target); },
      Qt::BlockingQueuedConnection);
  return answer;
}
}  // namespace

bool QtShell::is_window_visible(std::string_view window) {
  return ask_window(find(window), [](AppWindow& target) { return target.isVisible(); });
}

bool QtShell::window_has_focus(std::string_view window) {
  return ask_window(find(window), [](AppWindow& target) { return target.isActiveWindow(); });
}

std::optional<platform::WindowPosition> QtShell::window_position(std::string_view window) {
  return ask_window(find(window), [](AppWindow& target) {
    const QPoint position = target.frameGeometry().topLeft();
    return std::optional(platform::WindowPosition{position.x(), position.y()});
  });
}

void QtShell::move_window(std::string_view window, platform::WindowPosition position) {
  if (AppWindow* target = find(window)) on_gui_thread([target, position] { target->move(position.x, position.y); });
}

void QtShell::focus_window(std::string_view window) {
  if (AppWindow* target = find(window)) {
    on_gui_thread([target] {
      target->raise();
      target->activateWindow();
    });
  }
}

}  // namespace ferrowhistle::shell

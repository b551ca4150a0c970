/*
 * Turns calls made with a window label into work on Qt widgets, which belong to the GUI thread.
 * The label is looked up first, and an unknown one gives false, an empty optional, an error or no
 * action, depending on the call. Commands then go through on_gui_thread and may return before they
 * have run, while questions go through ask_gui or ask_window, which block the caller until the GUI
 * thread has answered. Positions cross this interface in physical pixels and are converted right
 * beside the Qt call that needs logical ones.
 */
#include "shell/qt_shell.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <cmath>

#include "platform/linux/wayland/sway_window_placement.h"
#include "shell/app_window.h"
#include "util/json_text.h"

namespace ferrowhistle::shell {
namespace {

// Needs the application object to exist: the thread it lives in is what counts as the GUI thread.
bool on_gui_thread_now() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

QString payload_text(const nlohmann::ordered_json& payload) { return QString::fromStdString(json_text::dump(payload)); }

std::string no_window(std::string_view window) { return "There is no window labelled " + std::string(window) + "."; }

// Runs a question on the GUI thread, from any thread, and gives its answer.
template <class Answer>
Answer ask_gui(const std::function<Answer()>& question) {
  // A blocking queued call to the caller's own thread would wait for itself forever, so on the GUI
  // thread the question is simply called.
  if (on_gui_thread_now()) return question();
  Answer answer{};
  // Capturing locals by reference works only because this call does not return until the lambda
  // has run.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&answer, &question] { answer = question(); }, Qt::BlockingQueuedConnection);
  return answer;
}

// Qt places screens by their physical top-left corner and measures within a screen in logical
// points (physical pixels divided by the screen's ratio).
platform::Display display_of(const QScreen& screen) {
  const QRect geometry = screen.geometry();
  const double ratio = screen.devicePixelRatio();
  // The corner is passed on as it is and only the size is scaled: 1280x720 points at ratio 1.5
  // become 1920x1080 pixels.
  return {geometry.x(), geometry.y(), static_cast<int>(std::lround(geometry.width() * ratio)),
          static_cast<int>(std::lround(geometry.height() * ratio)), ratio};
}

// Scales only the offset within the screen, never its corner. On a screen at (1920, 0) with ratio
// 1.5, logical (2020, 100) is 100 points in on both axes, so it becomes (2070, 150). A point
// outside every screen is measured against the primary one, and without any screen it comes back
// unchanged.
platform::PhysicalPosition to_physical(QPoint logical) {
  QScreen* screen = QGuiApplication::screenAt(logical);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {logical.x(), logical.y()};
  const QPoint origin = screen->geometry().topLeft();
  const double ratio = screen->devicePixelRatio();
  return {origin.x() + static_cast<int>(std::lround((logical.x() - origin.x()) * ratio)),
          origin.y() + static_cast<int>(std::lround((logical.y() - origin.y()) * ratio))};
}

// The inverse of to_physical: (2070, 150) on that same screen lies 150 pixels in, 100 points, and
// gives (2020, 100) again. The screen is searched for by its physical rectangle because the ratio
// isn't known until the screen is. A position on no screen is returned unscaled.
QPoint to_logical(platform::PhysicalPosition physical) {
  for (QScreen* screen : QGuiApplication::screens()) {
    const platform::Display display = display_of(*screen);
    if (!display.contains(physical)) continue;
    return {display.x + static_cast<int>(std::lround((physical.x - display.x) / display.scale_factor)),
            display.y + static_cast<int>(std::lround((physical.y - display.y) / display.scale_factor))};
  }
  return {physical.x, physical.y};
}

}  // namespace

// Queued work runs after this returns, so whatever it captures must be owned by it or still be
// alive then. A call made on the GUI thread runs ahead of work that is already queued.
void on_gui_thread(std::function<void()> work) {
  if (on_gui_thread_now()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

QtShell::QtShell(std::map<std::string, AppWindow*, std::less<>> windows) : windows_(std::move(windows)) {}

QtShell::~QtShell() = default;

void QtShell::place_through(std::unique_ptr<platform::SwayWindowPlacement> compositor) {
  compositor_ = std::move(compositor);
}

// The map's transparent comparison lets a string_view be looked up without building a string. The
// result is null for an unknown label, which each caller has to handle.
AppWindow* QtShell::find(std::string_view window) const {
  const auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second;
}

void QtShell::deliver_all(const pages::EventDescription& event, const nlohmann::ordered_json& payload) {
  // Name and payload become QStrings before the hand-over, so the queued work holds its own copies
  // and the caller's event and payload need not outlive the call.
  on_gui_thread([this, name = QString::fromUtf8(event.name.data(), static_cast<qsizetype>(event.name.size())),
                 text = payload_text(payload)] {
    for (const auto& [label, window] : windows_) window->bridge().send_event(name, text);
  });
}

void QtShell::deliver_to(std::string_view window, const pages::EventDescription& event,
                         const nlohmann::ordered_json& payload) {
  AppWindow* target = find(window);
  if (target == nullptr) return;
  on_gui_thread([target, name = QString::fromUtf8(event.name.data(), static_cast<qsizetype>(event.name.size())),
                 text = payload_text(payload)] { target->bridge().send_event(name, text); });
}

// True means that the window exists and the script was handed over, not that it ran or succeeded;
// a script's outcome is not reported back.
bool QtShell::eval_script(std::string_view window, std::string_view script) {
  AppWindow* target = find(window);
  if (target == nullptr) return false;
  on_gui_thread([target, source = QString::fromUtf8(script.data(), static_cast<qsizetype>(script.size()))] {
    target->run_script(source);
  });
  return true;
}

bool QtShell::window_exists(std::string_view window) { return find(window) != nullptr; }

std::expected<void, std::string> QtShell::show_window(std::string_view window) {
  AppWindow* target = find(window);
  if (target == nullptr) return std::unexpected(no_window(window));
  on_gui_thread([target] { target->present(); });
  return {};
}

std::expected<void, std::string> QtShell::hide_window(std::string_view window) {
  AppWindow* target = find(window);
  if (target == nullptr) return std::unexpected(no_window(window));
  on_gui_thread([target] { target->put_away(); });
  return {};
}

namespace {
// Asks a question of a window on the GUI thread, from any thread.
template <class Question, class Answer = std::invoke_result_t<Question, AppWindow&>>
Answer ask_window(AppWindow* target, Question question) {
  // An unknown window answers with a value-initialised Answer, which is false for both questions
  // asked below.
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
  return ask_window(find(window), [](AppWindow& target) { return target.on_screen(); });
}

bool QtShell::window_has_focus(std::string_view window) {
  return ask_window(find(window), [](AppWindow& target) { return target.isActiveWindow(); });
}

void QtShell::focus_window(std::string_view window) {
  if (AppWindow* target = find(window)) {
    on_gui_thread([target] {
      target->raise();
      target->activateWindow();
    });
  }
}

bool QtShell::set_window_position(std::string_view window, platform::PhysicalPosition position) {
  AppWindow* target = find(window);
  if (target == nullptr) return false;
  // With a compositor the screens are still read on the GUI thread, so the conversion waits for
  // it, but place runs on the calling thread and its result is returned. It gets the window's
  // title and logical coordinates.
  if (compositor_) {
    const QPoint logical = ask_gui<QPoint>([position] { return to_logical(position); });
    return compositor_->place(target->title(), logical.x(), logical.y());
  }
  // Here the conversion happens inside the posted work, against the screens as they are when the
  // move is made, and true says only that the move was handed over.
  on_gui_thread([target, position] { target->place_at(to_logical(position)); });
  return true;
}

std::optional<platform::PhysicalPosition> QtShell::window_position(std::string_view window) {
  AppWindow* target = find(window);
  if (target == nullptr) return std::nullopt;
  // The corner is that of the frame, decorations included, which matches the frame size given by
  // window_outer_size.
  return ask_gui<std::optional<platform::PhysicalPosition>>(
      [target] { return std::optional(to_physical(target->frameGeometry().topLeft())); });
}

std::optional<platform::PhysicalSize> QtShell::window_outer_size(std::string_view window) {
  AppWindow* target = find(window);
  if (target == nullptr) return std::nullopt;
  return ask_gui<std::optional<platform::PhysicalSize>>([target] {
    // Qt gives the frame in logical points: 800x600 at ratio 1.25 is reported as 1000x750.
    const QSize size = target->frameGeometry().size();
    const double ratio = target->devicePixelRatioF();
    return std::optional(platform::PhysicalSize{static_cast<int>(std::lround(size.width() * ratio)),
                                                static_cast<int>(std::lround(size.height() * ratio))});
  });
}

std::optional<double> QtShell::window_scale_factor(std::string_view window) {
  AppWindow* target = find(window);
  if (target == nullptr) return std::nullopt;
  return ask_gui<std::optional<double>>([target] { return std::optional(target->devicePixelRatioF()); });
}

std::optional<platform::Display> QtShell::window_display(std::string_view window) {
  AppWindow* target = find(window);
  if (target == nullptr) return std::nullopt;
  // The return type is spelled out because the two returns, nullopt and a Display, have different
  // types.
  return ask_gui<std::optional<platform::Display>>([target]() -> std::optional<platform::Display> {
    QScreen* screen = target->screen();
    if (screen == nullptr) return std::nullopt;
    return display_of(*screen);
  });
}

void QtShell::center_window(std::string_view window) {
  if (AppWindow* target = find(window)) on_gui_thread([target] { target->center_on_screen(); });
}

std::optional<platform::PhysicalPosition> QtShell::cursor_position() {
  return ask_gui<std::optional<platform::PhysicalPosition>>([] { return std::optional(to_physical(QCursor::pos())); });
}

std::vector<platform::Display> QtShell::displays() {
  return ask_gui<std::vector<platform::Display>>([] {
    std::vector<platform::Display> found;
    for (QScreen* screen : QGuiApplication::screens()) found.push_back(display_of(*screen));
    return found;
  });
}

std::optional<platform::Display> QtShell::main_display() {
  return ask_gui<std::optional<platform::Display>>([]() -> std::optional<platform::Display> {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return std::nullopt;
    return display_of(*screen);
  });
}

// The desktop brings a program forward through its window: focus_window raises and activates it.
void QtShell::activate_program() {}

// Unlike on_gui_thread, this queues even when called on the GUI thread, so the work never runs
// inside the call but once control is back in the event loop. Success means that it was queued.
std::expected<void, std::string> QtShell::run_on_main_thread(std::function<void()> work) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return std::unexpected(std::string("The desktop shell is not running."));
  if (!QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection)) {
    return std::unexpected(std::string("The desktop shell refused work for its main thread."));
  }
  return {};
}

}  // namespace ferrowhistle::shell

#include "shell/app_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QHideEvent>
#include <QMenu>
#include <QQuickWidget>
#include <QScreen>
#include <QShowEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWindow>

#include <array>
#include <utility>

#include "core/log.h"
#include "platform/shell.h"
#include "shell/edit_menu.h"
#include "shell/page_calls.h"
#include "shell/page_scheme.h"

namespace ferrowhistle::shell {
namespace {

constexpr log::Logger kPageLog{"ferrowhistle::shell::page"};
// The web engine hands over a page's frames drawn shortly before it heard that the page is hidden
// (within about 0.1 s, longer on a busy machine); they are taken this long after a hide.
constexpr std::array kLateFrameTakesMs{100, 300, 1000};

// Put in place of the page's channel transport before any of the page's scripts run, and the only
// way to it from then on: a message longer than the program takes is refused here, by its length,
// before the program receives and parses it.
constexpr const char* kGuardedTransport = R"(
(() => {
  const transport = window.qt && window.qt.webChannelTransport;
  if (!transport) return;
  const limit = %1;
  const guarded = Object.freeze({
    send(message) {
      const text = String(message);
      if (text.length > limit) {
        throw new RangeError(`The message is too long for Ferrowhistle (${text.length} characters; at most ${limit}).`);
      }
      transport.send(text);
    },
    get onmessage() { return transport.onmessage; },
    set onmessage(handler) { transport.onmessage = handler; },
  });
  Object.defineProperty(window, 'qt', {
    value: Object.freeze({ webChannelTransport: guarded }),
    writable: false,
    configurable: false,
  });
})();
)";

// Qt's web channel client, put into every page before its own scripts run so that the pages'
// bridge module finds QWebChannel and qt.webChannelTransport.
QWebEngineScript channel_client_script() {
  QFile file(":/qtwebchannel/qwebchannel.js");
  QString source = QString::fromLatin1(kGuardedTransport).arg(kMaxChannelMessageChars);
  if (file.open(QIODevice::ReadOnly)) source += QString::fromUtf8(file.readAll());
  QWebEngineScript script;
  script.setName("ferrowhistle-web-channel");
  script.setSourceCode(source);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  return script;
}

Qt::WindowFlags window_flags(const WindowDefinition& definition) {
  Qt::WindowFlags flags = Qt::Window;
  if (definition.skip_taskbar) flags = Qt::Tool;
  if (!definition.decorations) flags |= Qt::FramelessWindowHint;
  if (definition.always_on_top) flags |= Qt::WindowStaysOnTopHint;
  if (!definition.shadow) flags |= Qt::NoDropShadowWindowHint;
  return flags;
}

}  // namespace

AppPage::AppPage(QWebEngineProfile* profile, LinkOpener open_link, QObject* parent)
    : QWebEnginePage(profile, parent), open_link_(std::move(open_link)) {
  connect(this, &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& request) { open_link_(request.requestedUrl()); });
  connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    const std::string page = url().toString().toStdString();
    if (ok) {
      // The start-up benchmark times the page by this line.
      kPageLog.info("Loaded {}", page);
    } else {
      kPageLog.warn("Could not load {}", page);
    }
  });
}

bool AppPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
  if (url.scheme() == kPageScheme) return true;
  if (type == NavigationTypeLinkClicked && is_main_frame) open_link_(url);
  return false;
}

void AppPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                       const QString& source) {
  const std::string where = source.toStdString() + ":" + std::to_string(line);
  if (level == ErrorMessageLevel) {
    kPageLog.warn("{} ({})", message.toStdString(), where);
  } else {
    kPageLog.debug("{} ({})", message.toStdString(), where);
  }
}

AppWindow::AppWindow(const WindowDefinition& definition, QWebEngineProfile* profile, PageBridge::CallHandler calls,
                     AppPage::LinkOpener open_link, EventHandler events)
    : QWebEngineView(static_cast<QWidget*>(nullptr)),
      definition_(definition),
      page_(new AppPage(profile, std::move(open_link), this)),
      channel_(new QWebChannel(this)),
      bridge_(new PageBridge(definition.label, std::move(calls), this)),
      events_(std::move(events)) {
  setWindowFlags(window_flags(definition_));
  setWindowTitle(QString::fromStdString(definition_.title));
  resize(definition_.size.width, definition_.size.height);
  if (!definition_.resizable) setFixedSize(definition_.size.width, definition_.size.height);
  if (definition_.minimum_size) setMinimumSize(definition_.minimum_size->width, definition_.minimum_size->height);
  if (!definition_.focus_on_create) setAttribute(Qt::WA_ShowWithoutActivating);
  if (definition_.transparent) {
    setAttribute(Qt::WA_TranslucentBackground);
    page_->setBackgroundColor(Qt::transparent);
  }
  page_->scripts().insert(channel_client_script());
  channel_->registerObject("bridge", bridge_);
  page_->setWebChannel(channel_);
  setPage(page_);
  connect(page_, &QWebEnginePage::loadFinished, this, [this](bool) {
    page_loaded_ = true;
    for (const QString& source : std::exchange(waiting_scripts_, {})) page_->runJavaScript(source);
  });
}

AppWindow::~AppWindow() {
  // The page goes before the view and the profile it belongs to.
  setPage(nullptr);
  delete page_;
}

void AppWindow::load_page() {
  if (load_started_ || page_ == nullptr) return;
  load_started_ = true;
  page_->load(page_url(QString::fromStdString(definition_.page)));
  // A page loaded ahead of its window (the pill, Quick Recall) is hidden until the window shows:
  // the web engine would otherwise draw it and tick its frames for nobody.
  if (!isVisible()) page_->setVisible(false);
}

void AppWindow::run_script(const QString& source) {
  if (page_ == nullptr) return;
  if (page_loaded_) {
    page_->runJavaScript(source);
    return;
  }
  waiting_scripts_.push_back(source);
  load_page();
}

void AppWindow::close_page() {
  setPage(nullptr);
  delete page_;
  page_ = nullptr;
}

void AppWindow::present() {
  if (!placed_) {
    placed_ = true;
    if (definition_.position) {
      move(definition_.position->x, definition_.position->y);
    } else if (definition_.centred) {
      // The screen the user is working on: the one with the pointer.
      center_on(QGuiApplication::screenAt(QCursor::pos()));
    }
  }
  // A window whose page was left for later gets it now, on its first use.
  load_page();
  if (isMinimized()) showNormal();
  show();
}

void AppWindow::put_away() {
  if (definition_.label == platform::kMainWindow && !QSystemTrayIcon::isSystemTrayAvailable()) {
    showMinimized();
    return;
  }
  hide();
}

bool AppWindow::on_screen() const { return isVisible() && !isMinimized(); }

void AppWindow::place_at(QPoint position) {
  placed_ = true;
  move(position);
}

void AppWindow::center_on_screen() { center_on(screen()); }

void AppWindow::center_on(QScreen* on) {
  if (on == nullptr) on = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (on == nullptr) return;
  placed_ = true;
  move(on->availableGeometry().center() - rect().center());
}

nlohmann::ordered_json AppWindow::describe() const {
  const Qt::WindowFlags flags = windowFlags();
  return {{"label", definition_.label},
          {"title", windowTitle().toStdString()},
          {"visible", on_screen()},
          {"x", frameGeometry().x()},
          {"y", frameGeometry().y()},
          {"width", width()},
          {"height", height()},
          {"minimum_width", minimumWidth()},
          {"minimum_height", minimumHeight()},
          {"resizable", minimumSize() != maximumSize()},
          {"frameless", flags.testFlag(Qt::FramelessWindowHint)},
          {"stays_on_top", flags.testFlag(Qt::WindowStaysOnTopHint)},
          {"skip_taskbar", (flags & Qt::WindowType_Mask) == Qt::Tool},
          {"no_shadow", flags.testFlag(Qt::NoDropShadowWindowHint)},
          {"translucent", testAttribute(Qt::WA_TranslucentBackground)},
          {"takes_focus_when_shown", !testAttribute(Qt::WA_ShowWithoutActivating)},
          {"accepts_drops", acceptDrops()}};
}

std::optional<std::expected<void, std::string>> AppWindow::act_for_page(std::string_view action) {
  if (action == "hide") {
    hide();
    return std::expected<void, std::string>{};
  }
  if (action == "minimize") {
    showMinimized();
    return std::expected<void, std::string>{};
  }
  if (action == "start_dragging") {
    // The desktop moves the window with the pointer until the button is released.
    QWindow* handle = windowHandle();
    if (handle == nullptr || !handle->startSystemMove()) {
      return std::unexpected(std::string("The window cannot be moved on this desktop."));
    }
    return std::expected<void, std::string>{};
  }
  return std::nullopt;
}

void AppWindow::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  ++context_menus_asked_;
  close_context_menu();
  const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
  if (request == nullptr || page_ == nullptr) return;
  QMenu* menu = edit_menu_for(*request, *page_, this);
  if (menu == nullptr) return;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  context_menu_ = menu;
  menu->popup(event->globalPos());
}

nlohmann::ordered_json AppWindow::context_menu_state() const {
  // Whichever menu is open over the program, not only the one made here.
  nlohmann::ordered_json items = nullptr;
  if (const auto* menu = qobject_cast<const QMenu*>(QApplication::activePopupWidget())) {
    items = nlohmann::ordered_json::array();
    for (const QAction* action : menu->actions()) {
      if (action->isSeparator() || !action->isVisible()) continue;
      items.push_back({{"text", action->text().toStdString()}, {"enabled", action->isEnabled()}});
    }
  }
  return {{"asked", context_menus_asked_}, {"menu", std::move(items)}};
}

void AppWindow::close_context_menu() {
  if (context_menu_ != nullptr) context_menu_->close();
  if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) menu->close();
}

void AppWindow::closeEvent(QCloseEvent* event) {
  if (events_(definition_.label, WindowEvent::CloseRequested)) {
    event->ignore();
    return;
  }
  QWebEngineView::closeEvent(event);
}

void AppWindow::showEvent(QShowEvent* event) {
  // The start-up benchmark times the window by this line.
  if (!shown_before_) kPageLog.info("Window {} shown", definition_.label);
  shown_before_ = true;
  QWebEngineView::showEvent(event);
  if (page_ != nullptr) page_->setVisible(true);
}

void AppWindow::hideEvent(QHideEvent* event) {
  QWebEngineView::hideEvent(event);
  // Hidden to the page too: no frames, timers at the web engine's background pace; the page still
  // hears the core's events.
  if (page_ != nullptr) page_->setVisible(false);
  if (page_loaded_) take_late_frames();
}

void AppWindow::take_late_frames() {
  // A frame handed over once the window has gone is drawn by nobody, and the engine's compositor
  // then asks for the next one 60 times a second for as long as the window stays hidden. Drawing
  // the view off the screen takes it, with no window in sight that could hold the keyboard.
  for (const int delay_ms : kLateFrameTakesMs) {
    QTimer::singleShot(delay_ms, this, [this] {
      if (isVisible()) return;
      if (auto* drawing = qobject_cast<QQuickWidget*>(focusProxy()); drawing != nullptr) {
        (void)drawing->grabFramebuffer();
      }
    });
  }
}

void AppWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
    events_(definition_.label, WindowEvent::FocusLost);
  }
  QWebEngineView::changeEvent(event);
}

}  // namespace ferrowhistle::shell

#pragma once
// One of the program's windows: a web view showing an embedded page, with the page's bridge on
// its own web channel.
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_context.h"
#include "shell/page_bridge.h"
#include "shell/window_events.h"

class QMenu;
class QScreen;
class QWebChannel;
class QWebEngineProfile;

namespace ferrowhistle::shell {

// Keeps a page on the embedded pages: links elsewhere are handed to the desktop when they are in
// the opening scope and refused otherwise; new windows are never opened inside the program.
class AppPage final : public QWebEnginePage {
  Q_OBJECT

 public:
  using LinkOpener = std::function<void(const QUrl&)>;
  AppPage(QWebEngineProfile* profile, LinkOpener open_link, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  // Into the log: errors at warn level (a page that breaks shows up), the rest at debug.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;

 private:
  LinkOpener open_link_;
};

class AppWindow final : public QWebEngineView {
  Q_OBJECT

 public:
  using EventHandler = std::function<bool(const std::string& label, WindowEvent event)>;

  AppWindow(const WindowDefinition& definition, QWebEngineProfile* profile, PageBridge::CallHandler calls,
            AppPage::LinkOpener open_link, EventHandler events);
  ~AppWindow() override;

  const std::string& label() const { return definition_.label; }
  const std::string& title() const { return definition_.title; }
  bool takes_focus_when_shown() const { return definition_.focus_on_create; }
  PageBridge& bridge() { return *bridge_; }
  // Starts loading the page; nothing when it was started already.
  void load_page();
  // Runs a script in the page once it has loaded (at once when it has), loading it if it was not
  // started yet: a script run before would go to the blank document and be lost.
  void run_script(const QString& source);
  // Closes the page (the window stays); the profile can go once every page is closed.
  void close_page();
  // Shows the window (restored when minimised); the first time where its definition places it,
  // unless it was placed already.
  void present();
  // Takes the window off the screen. The main window is only minimised while the desktop has no
  // tray to bring it back from: hidden, it could only come back by launching the program again.
  void put_away();
  // Shown and not minimised.
  bool on_screen() const;
  // Moves the window's outer top-left corner (logical coordinates).
  void place_at(QPoint position);
  void center_on_screen();
  // What the window is, as Qt has it (for the end-to-end tests).
  nlohmann::ordered_json describe() const;
  // What its page asks of its own window: "hide", "minimize" or "start_dragging". Nothing when
  // there is no such action; otherwise success or the sentence of the failure.
  std::optional<std::expected<void, std::string>> act_for_page(std::string_view action);
  // How many menus the page asked for, and the items of the one open now (for the end-to-end tests).
  nlohmann::ordered_json context_menu_state() const;
  // Closes the menu open now, if any.
  void close_context_menu();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // The editing menu in a text field, nothing elsewhere: never the web view's own (edit_menu.h).
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Centred on `on`, or on its own screen when there is none.
  void center_on(QScreen* on);
  // Takes the frames the web engine still hands over once the window has gone (see the .cpp).
  void take_late_frames();

  WindowDefinition definition_;
  AppPage* page_;
  QWebChannel* channel_;
  PageBridge* bridge_;
  EventHandler events_;
  bool placed_ = false;
  bool shown_before_ = false;
  bool load_started_ = false;
  bool page_loaded_ = false;
  std::vector<QString> waiting_scripts_;
  int context_menus_asked_ = 0;
  QPointer<QMenu> context_menu_;
};

}  // namespace ferrowhistle::shell

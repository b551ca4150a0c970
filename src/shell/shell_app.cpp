#include "shell/shell_app.h"

#include "platform/paths.h"

#include <QApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

#include "commands/area_settings.h"
#include "commands/areas.h"
#include "core/log.h"
#include "core/periodic.h"
#include "core/program_version.h"
#include "core/task_runtime.h"
#include "platform/custom_shortcuts.h"
#include "platform/desktop.h"
#include "platform/display_session.h"
#include "platform/linux/linux_desktop.h"
#include "platform/linux/process_relaunch.h"
#include "platform/linux/wayland/sway_window_placement.h"
#include "platform/notifications.h"
#include "platform/program_environment.h"
#include "platform/secret_store.h"
#include "services/app_state/app_state.h"
#include "services/backup/backup_control.h"
#include "services/dictation/startup_presses.h"
#include "services/doc_terms/document_scan.h"
#include "services/engine_init/engine_init.h"
#include "services/engine_init/engine_init_state.h"
#include "services/exports/named_temporaries.h"
#include "services/global_expander/global_expander.h"
#include "services/paste/paste_state.h"
#include "services/paste/paste_targets.h"
#include "services/shortcuts/recording_shortcut.h"
#include "services/shortcuts/shortcut.h"
#include "services/ui/main_window.h"
#include "services/ui/quick_recall.h"
#include "services/ui/ui_state.h"
#include "services/updates/feed_updater.h"
#include "shell/app_window.h"
#include "shell/display_check.h"
#include "shell/exit_signals.h"
#include "shell/launch_at_login.h"
#include "shell/page_calls.h"
#include "shell/page_permissions.h"
#include "shell/page_scheme.h"
#include "shell/qt_app_icons.h"
#include "shell/qt_clipboard.h"
#include "shell/qt_dialogs.h"
#include "shell/qt_shell.h"
#include "shell/qt_tray_icon.h"
#include "shell/setup_step.h"
#include "shell/shell_plugins.h"
#include "shell/single_instance.h"
#include "shell/socket_requests.h"
#include "shell/test_hooks.h"
#include "shell/unexpected_end.h"
#include "shell/web_storage.h"
#include "shell/webview_diagnostics.h"
#include "shell/window_test_hooks.h"

namespace ferrowhistle::shell {
namespace {

constexpr log::Logger kLog{"ferrowhistle::shell"};

// How long an exit may take to shut down in order before the process ends regardless.
constexpr std::chrono::milliseconds kOrderlyExitLimit{5000};

// Lets the web engine's own threads finish what closing the profile handed them (the writing
// takes tens of milliseconds; the margin is for a busy machine). The engine gives no signal when
// it is done.
void flush_web_storage() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  while (std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Blocking work (model loads, recognition, downloads) holds its thread for long stretches.
constexpr unsigned kBlockingThreads = 32;

std::filesystem::path executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return path;
  return QCoreApplication::applicationFilePath().toStdString();
}

// The main page alone at launch; the overlay's and Quick Recall's once it has loaded, or at their
// first use. Loaded beside it they slowed its start on a busy machine, and neither is needed
// before the user presses a shortcut.
void load_pages_main_first(const std::vector<std::unique_ptr<AppWindow>>& windows) {
  const auto main = std::find_if(windows.begin(), windows.end(),
                                 [](const auto& window) { return window->label() == platform::kMainWindow; });
  if (main == windows.end()) {
    for (const auto& window : windows) window->load_page();
    return;
  }
  QObject::connect((*main)->page(), &QWebEnginePage::loadFinished, main->get(),
                   [&windows] {
                     for (const auto& window : windows) window->load_page();
                   },
                   Qt::SingleShotConnection);
  (*main)->load_page();
}

// The desktop's facilities for this session, with what the shell makes with its toolkit.
std::unique_ptr<platform::LinuxDesktop> open_desktop(const AppContext& context, platform::DisplaySession session,
                                                     QtShell& shell, platform::Dialogs& dialogs,
                                                     platform::AppIcons& app_icons, platform::LaunchAtLogin& autostart,
                                                     platform::ReadingCancelled scan_cancelled,
                                                     std::shared_ptr<platform::AudioInputHost> audio) {
  const bool clipboard_needs_focus = QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  return platform::open_linux_desktop(
      platform::ShellFacilities{
          .shell = shell,
          .dialogs = dialogs,
          .app_icons = app_icons,
          .launch_at_login = autostart,
          .window_clipboard = [clipboard_needs_focus] { return std::make_unique<QtClipboard>(clipboard_needs_focus); },
          .window_clipboard_needs_focus = clipboard_needs_focus,
      },
      platform::LinuxDesktopRequest{
          .session = session,
          .current_desktop = desktop != nullptr ? desktop : "",
          .name = {context.identifier, context.product_name},
          .portal_shortcuts =
              {
                  {"toggle-recording", "Start and stop dictation",
                   *shortcuts::parse_shortcut(kDefaultRecordingShortcut)},
                  {"quick-recall", "Quick Recall", *shortcuts::parse_shortcut(kQuickRecallShortcut)},
              },
          .app_data_folder = platform::paths::app_data_folder(),
          .secrets_folder =
              platform::paths::application_support_folder().value_or(std::filesystem::temp_directory_path()) /
              std::string(platform::kSecretService),
          // A file built to exhaust memory or time costs only the helper reading and recognising it;
          // a cancelled scan ends the helper at once.
          .document_reader = {platform::document_reader_beside_program(), std::move(scan_cancelled), {}},
          .audio = std::move(audio),
      });
}

// The end-to-end tests serve their feed and archive over plain http on this machine.
std::shared_ptr<updates::FeedUpdater> program_updater() {
  const bool loopback = test_hooks_enabled();
  updates::UpdaterSettings settings;
  if (loopback) settings.allowing_loopback_http();
  return std::make_shared<updates::FeedUpdater>(
      updates::load_update_source(loopback), std::string(core::program_version()),
      platform::ProcSelfLauncher{}.current_executable().value_or(std::filesystem::path()), settings);
}

}  // namespace

struct ShellBuilder::Parts {
  platform::DisplaySession session = platform::DisplaySession::None;
  platform::StartArguments::Window window = platform::StartArguments::Window::Shown;
  std::shared_ptr<SocketRequests> requests;
  std::shared_ptr<dictation::StartupPresses> presses;
  std::function<std::shared_ptr<platform::AudioInputHost>()> audio;
  std::unique_ptr<InstanceListener> instance;
  std::unique_ptr<AppState> state;
  WindowEventHandler window_events;
  std::optional<commands::CommandRegistry> registry;
};

struct ShellApp::Parts {
  std::vector<std::string> arguments;  // after the program path, as given, for a restart
  platform::StartArguments::Window window = platform::StartArguments::Window::Shown;
  std::unique_ptr<QApplication> application;
  std::unique_ptr<AppState> state;
  std::unique_ptr<TaskRuntime> runtime;
  QWebEngineProfile* profile = nullptr;  // owned by the application
  std::vector<std::unique_ptr<AppWindow>> windows;
  std::unique_ptr<QtShell> shell;
  QtAppIcons app_icons;
  QtDialogs dialogs;
  std::optional<LaunchAtLogin> autostart;
  // Outlives the areas: the expander stops the desktop's input monitor and waits for its thread
  // when a restart tears the program down.
  std::unique_ptr<platform::LinuxDesktop> desktop;
  std::unique_ptr<commands::Areas> areas;
  std::unique_ptr<RunEnd> run_end;
  // Declared after the desktop, the runtime's clock and the areas it reads, so that its thread
  // ends before they go.
  paste::PasteTargetTracker paste_tracker;
  std::unique_ptr<commands::Dispatcher> dispatcher;
  std::unique_ptr<ShellPlugins> plugins;
  std::unique_ptr<PageCalls> calls;
  // Before the listener, whose thread hands them the requests: they go after the listener.
  std::shared_ptr<dictation::StartupPresses> presses;
  std::shared_ptr<SocketRequests> requests;
  std::unique_ptr<InstanceListener> instance;
  // From the toolkit's opening of the display until the take path is ready.
  std::unique_ptr<DisplayOpeningWatch> opening;

  ~Parts() {
    // No press may spawn a toggle once the workers stop.
    if (desktop) desktop->desktop().shortcuts.unregister_all();
    // Nor may a typed trigger expand: the keys, clipboard and clock it uses go before the areas.
    if (areas) areas->expander().shut_down();
    // Workers may still answer into the windows: stop them first; pages go before the profile.
    if (runtime) runtime->stop();
    calls.reset();
    windows.clear();
    delete profile;
  }
};

ShellBuilder::ShellBuilder() : parts_(std::make_unique<Parts>()) {}
ShellBuilder::~ShellBuilder() = default;
ShellBuilder::ShellBuilder(ShellBuilder&&) noexcept = default;

ShellBuilder& ShellBuilder::listen_for_launches(std::unique_ptr<InstanceListener> listener,
                                                std::shared_ptr<SocketRequests> requests) {
  parts_->instance = std::move(listener);
  parts_->requests = std::move(requests);
  return *this;
}

ShellBuilder& ShellBuilder::hold_presses_at_start(std::shared_ptr<dictation::StartupPresses> presses) {
  parts_->presses = std::move(presses);
  return *this;
}

ShellBuilder& ShellBuilder::in_session(platform::DisplaySession session) {
  parts_->session = session;
  return *this;
}

ShellBuilder& ShellBuilder::with_window(platform::StartArguments::Window window) {
  parts_->window = window;
  return *this;
}

ShellBuilder& ShellBuilder::use_audio(std::function<std::shared_ptr<platform::AudioInputHost>()> audio) {
  parts_->audio = std::move(audio);
  return *this;
}

ShellBuilder& ShellBuilder::manage(std::unique_ptr<AppState> state) {
  parts_->state = std::move(state);
  return *this;
}

ShellBuilder& ShellBuilder::on_window_event(WindowEventHandler handler) {
  parts_->window_events = std::move(handler);
  return *this;
}

ShellBuilder& ShellBuilder::invoke_handler(commands::CommandRegistry registry) {
  parts_->registry = std::move(registry);
  return *this;
}

// The start's steps, in their order. Each takes what the steps before it made.
namespace {

// The Qt application, and the web engine set up before it exists.
void start_qt(ShellApp::Parts& app, const AppContext& context, int& argc, char** argv) {
  route_webview_messages();
  register_page_scheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (platform::windows_draw_in_software()) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    kLog.info("The windows draw in software: the web view renders without a GPU");
  }
  QCoreApplication::setApplicationName(QString::fromStdString(context.product_name));
  QGuiApplication::setDesktopFileName(QString::fromStdString(context.identifier));
  app.application = std::make_unique<QApplication>(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(program_icon());
}

// The workers and the pages' profile, which serves only the pages' own resources.
void start_runtime_and_profile(ShellApp::Parts& app, const AppContext& context) {
  app.runtime = std::make_unique<TaskRuntime>(std::max(2u, std::thread::hardware_concurrency()), kBlockingThreads);
  app.profile = make_web_profile(QString::fromStdString(context.identifier), nullptr);
  app.profile->installUrlSchemeHandler(kPageScheme, new PageSchemeHandler(app.profile));
  app.profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  app.profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
}

// The windows, their pages not loaded yet, and the shell that reaches them by label.
void make_windows(ShellApp::Parts& app, const AppContext& context, const LinkOpener& links,
                  const WindowEventHandler& handler) {
  ShellApp::Parts* raw = &app;
  std::map<std::string, AppWindow*, std::less<>> by_label;
  for (const WindowDefinition& definition : context.windows) {
    auto window = std::make_unique<AppWindow>(
        definition, app.profile,
        [raw](PageBridge& page, int call_id, const QString& command, const QString& args) {
          raw->calls->handle(page, call_id, command, args);
        },
        [links](const QUrl& url) { links.open(url); },
        [raw, handler](const std::string& label, WindowEvent event) {
          const ui::Delayed after = [raw](std::chrono::milliseconds delay, std::function<void()> work) {
            run_after(raw->runtime->io_context(), delay, std::move(work));
          };
          return handler && handler(*raw->shell, raw->areas->ui_state().recall, after, label, event);
        });
    answer_permission_requests(*window->page());
    by_label.emplace(definition.label, window.get());
    app.windows.push_back(std::move(window));
  }
  app.shell = std::make_unique<QtShell>(std::move(by_label));
  if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland"))) {
    app.shell->place_through(platform::SwayWindowPlacement::open());
  }
}

// The service areas over the desktop; the dictation area records into what presses during the
// start record into.
void make_areas(ShellApp::Parts& app, const dictation::StartupPresses& presses) {
  platform::Desktop& desktop = app.desktop->desktop();
  commands::AreaSettings area_settings;
  area_settings.capture_target = presses.capture_target();
  app.areas = std::make_unique<commands::Areas>(*app.state, desktop, *app.runtime, std::move(area_settings));
  app.run_end = std::make_unique<RunEnd>(app.areas->engine_start_state().gpu_start, *app.areas->backup().kept_preview);
  app.areas->engine_start_state().early_load.show_progress_on(*app.shell);
  present_notifications(*app.profile,
                        [&desktop](const platform::Notice& notice) { (void)desktop.notifications.show(notice); });
}

// What earlier runs left behind goes, off the start's path: what an install stopped half way left
// beside the program's folder, named temporaries of exports a crash interrupted (one a running
// export holds stays), and shortcuts an earlier version added that run the whole program at each
// press (the client beside it answers in milliseconds instead).
void tidy_after_earlier_runs(ShellApp::Parts& app, const std::shared_ptr<updates::FeedUpdater>& updater) {
  app.runtime->spawn_blocking([updater] { updater->remove_install_leftovers(); });
  if (const auto data = platform::paths::app_data_folder()) {
    exports::note_named_temporaries_in(*data / "unfinished-exports");
    app.runtime->spawn_blocking([] { exports::remove_abandoned_temporaries(); });
  }
  platform::Desktop& desktop = app.desktop->desktop();
  if (const auto program = desktop.launcher.current_executable(); program && desktop.offers_custom_shortcuts) {
    app.runtime->spawn_blocking([&shortcuts = desktop.custom_shortcuts, program = *program] {
      if (auto moved = platform::move_program_shortcuts_to_client(shortcuts, program); !moved) {
        kLog.warn("The custom shortcuts could not be moved to the command-line client: {}", moved.error());
      }
    });
  }
}

// The plugins, in their order: shell (opening links within the opening scope); dialog; file
// system; clipboard; launch at login (argument "--autostart"); notification; updater (feed and
// key from the update configuration); process (exit and relaunch); global shortcut. The
// file-system, clipboard, notification and global-shortcut plugins take their places here as the
// features that use them are built.
void add_plugins(ShellApp::Parts& app, const LinkOpener& links, std::shared_ptr<updates::FeedUpdater> updater) {
  ShellApp::Parts* raw = &app;
  app.plugins = std::make_unique<ShellPlugins>(ShellPlugins{
      links,
      *app.autostart,
      ProcessControl{*app.run_end},
      SaveDialog{},
      UpdaterPlugin(
          std::move(updater), [raw](std::function<void()> work) { raw->runtime->spawn_blocking(std::move(work)); },
          [raw](const platform::UpdateEvent& event) {
            raw->shell->emit_to(platform::kMainWindow, platform::kUpdaterDownloadEvent, event);
          }),
  });
}

// What answers the pages' calls: the command dispatcher, the plugins, the window's own actions and,
// in the test build, the test calls.
void answer_page_calls(ShellApp::Parts& app, commands::CommandRegistry registry) {
  ShellApp::Parts* raw = &app;
  app.dispatcher = std::make_unique<commands::Dispatcher>(
      commands::CommandContext{*app.state, *app.areas, *app.runtime}, std::move(registry));
  std::function<bool(std::string_view)> close_window;
  TestCall window_tests;
  if (test_hooks_enabled()) {
    kLog.info("test hooks are on: this is the test build of the program");
    close_window = [raw](std::string_view label) {
      for (auto& window : raw->windows) {
        if (window->label() != label) continue;
        window->close();  // false when the window refused to close, as the program's windows do
        return true;
      }
      return false;
    };
    window_tests = [raw](std::string_view name, const nlohmann::json& args) {
      return handle_window_test_call(name, args, raw->windows, raw->areas->tray());
    };
  }
  OwnWindowCall own_window = [raw](std::string_view label,
                                   std::string_view action) -> std::optional<commands::CommandAnswer> {
    for (auto& window : raw->windows) {
      if (window->label() != label) continue;
      const auto done = window->act_for_page(action);
      if (!done) return std::nullopt;
      if (!*done) return commands::CommandAnswer{false, done->error()};
      return commands::CommandAnswer{true, "null"};
    }
    return std::nullopt;
  };
  app.calls = std::make_unique<PageCalls>(*app.dispatcher, *app.plugins, *app.shell, *app.runtime,
                                          std::move(close_window), std::move(own_window), std::move(window_tests));
}

// The socket's requests for a window run on the window thread from now on, those that waited among
// them; a press of the recording toggle never waits for it. Presses of every route go through the
// presses the start holds until they hand the take path over.
void route_requests_and_presses(ShellApp::Parts& app) {
  ShellApp::Parts* raw = &app;
  app.areas->take_presses().front_with(app.presses);
  if (!app.requests) return;
  app.requests->windows_ready([raw](std::shared_ptr<ClientRequest> request) {
    QMetaObject::invokeMethod(
        raw->application.get(),
        [raw, request] {
          if (!request->still_wanted()) {
            request->drop();
            return;
          }
          if (request->request() == InstanceRequest::QuickRecall) {
            ui::show_quick_recall(*raw->shell, raw->areas->desktop.apps, raw->areas->paste().targets,
                                  raw->areas->ui_state().recall, platform::KeyState::Pressed);
          } else {
            ui::show_main_window(*raw->shell, raw->areas->desktop.apps, raw->areas->paste());
          }
          request->answer({platform::Outcome::Shown, {}});
        },
        Qt::QueuedConnection);
  });
}

}  // namespace

std::unique_ptr<ShellApp> ShellBuilder::build(int& argc, char** argv, AppContext context) {
  if (!parts_->state || !parts_->registry || !parts_->presses) {
    throw std::runtime_error("the shell has no state, no invoke handler or no presses held at start");
  }
  auto app = std::make_unique<ShellApp::Parts>();
  for (int i = 1; i < argc; ++i) app->arguments.emplace_back(argv[i]);
  app->window = parts_->window;
  app->state = std::move(parts_->state);
  app->instance = std::move(parts_->instance);
  app->requests = std::move(parts_->requests);
  app->presses = std::move(parts_->presses);

  // A take is kept should a library end the process (the display's connection lost, say).
  keep_take_at_unexpected_end(app->presses->capture_target());
  // A take pressed for while the program opens on the display is kept should it never get there,
  // and whoever waits is told where.
  app->opening = std::make_unique<DisplayOpeningWatch>(
      parts_->session, [presses = app->presses, requests = app->requests](const std::string& sentence) {
        const std::string said = presses->keep_recorded_at_end(sentence);
        if (requests) requests->end_start(said);
        return said;
      });
  start_qt(*app, context, argc, argv);
  start_runtime_and_profile(*app, context);
  const LinkOpener links;
  make_windows(*app, context, links, parts_->window_events);
  app->autostart.emplace(LaunchAtLogin::entry_path(context.identifier), executable_path(), context.product_name);
  ShellApp::Parts* raw = app.get();
  app->desktop = open_desktop(
      context, parts_->session, *app->shell, app->dialogs, app->app_icons, *app->autostart,
      [raw] { return raw->areas && raw->areas->document_scan().cancel_requested(); },
      parts_->audio ? parts_->audio() : nullptr);
  make_areas(*app, *app->presses);
  auto updater = program_updater();
  tidy_after_earlier_runs(*app, updater);
  add_plugins(*app, links, std::move(updater));
  answer_page_calls(*app, std::move(*parts_->registry));
  route_requests_and_presses(*app);
  install_exit_signals([plugins = app->plugins.get()] { plugins->process.exit(0); });
  load_pages_main_first(app->windows);
  return std::unique_ptr<ShellApp>(new ShellApp(std::move(app)));
}

ShellApp::ShellApp(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
ShellApp::~ShellApp() = default;

void ShellApp::run() {
  // Known before the presses held at start are handed over: a take they recorded counts the load
  // coming as an engine on its way.
  parts_->areas->engine_start_state().early_load.expect();
  SetupStep(*parts_->state, *parts_->areas, *parts_->runtime, parts_->paste_tracker, parts_->plugins->process,
            parts_->window)
      .run();
  // The model load is most of a start and needs neither the web engine nor the pages: it runs
  // beside their loading from here, once the window is up (earlier it delays the window), and the
  // pages' engine start takes the loaded engine over.
  parts_->runtime->spawn_blocking([&start = parts_->areas->engine_starter()] { start.load_early(); });
  // The take path is ready: presses that came while the program started run now, in order, after
  // the socket's requests that came before the event loop (queued on the window thread already).
  QMetaObject::invokeMethod(
      parts_->application.get(),
      [parts = parts_.get()] {
        parts->presses->take_path_ready(parts->areas->take_presses(), parts->areas->microphone());
        // The program runs: its display opened, and so did everything of the start on it.
        parts->opening->opened();
      },
      Qt::QueuedConnection);
  const int code = QApplication::exec();
  // No more answering a later launch: its socket goes now, before a restart starts the next program
  // and before the end without destructors.
  parts_->instance.reset();

  // The webview writes what the pages stored (their settings) to disk a few seconds after each
  // change, and at the latest when their profile closes: an exit closes the pages and the profile
  // first, so a setting changed just before quitting is kept. The rest of the program is not torn
  // down (its threads run to the end); should closing hang, the process ends regardless.
  if (!parts_->run_end->restart_requested()) {
    end_process_after(kOrderlyExitLimit);
    for (auto& window : parts_->windows) window->close_page();
    delete parts_->profile;
    parts_->profile = nullptr;
    flush_web_storage();
  }
  parts_->run_end->handle(RunEvent{RunEventKind::Exit, code});

  // A restart: shut down in order, then start the program again with the same arguments.
  const QString program = QString::fromStdString(executable_path().string());
  QStringList arguments;
  for (const std::string& argument : parts_->arguments) arguments << QString::fromStdString(argument);
  ending_as_asked();
  if (!QProcess::startDetached(program, arguments)) {
    kLog.error("could not start {} again after the restart request", program.toStdString());
  }
  parts_.reset();
  std::exit(0);
}

}  // namespace ferrowhistle::shell

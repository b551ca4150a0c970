#pragma once
// The shell's plugins that this build provides, and the calls pages address to them
// ("plugin:<name>|<command>"), which never reach the command dispatcher.
#include <QPointer>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "commands/dispatcher.h"
#include "shell/launch_at_login.h"
#include "shell/run_events.h"
#include "shell/updater_plugin.h"

class QUrl;

namespace ferrowhistle::shell {

class FileDialog;

// "shell": hands links to the desktop, only mailto:, tel:, http:// and https:// ones.
class LinkOpener {
 public:
  // False when the link is outside the opening scope or the desktop refused it.
  bool open(std::string_view url) const;
  void open(const QUrl& url) const;
};

// "process": exit and relaunch. Both act through the run events of the event loop.
class ProcessControl {
 public:
  explicit ProcessControl(RunEnd& run_end) : run_end_(run_end) {}
  void exit(int code) const;
  void restart() const;

 private:
  RunEnd& run_end_;
};

using AnswerSink = std::function<void(commands::CommandAnswer)>;

// "dialog": the save and open dialogs. They do not wait: done gets the chosen path as a JSON string
// (an array of them for an open dialog with multiple), or null when the user cancelled, once the
// dialog closes. One dialog at a time: asked for another while one is open, the open one comes to
// the front and the new request is answered as cancelled.
class SaveDialog {
 public:
  // args: title, defaultPath, filters [{name, extensions}], all optional.
  void save(const nlohmann::json& args, AnswerSink done);
  // args: title, defaultPath (the folder it opens in), filters, multiple (several files), directory
  // (a folder), all optional.
  void open(const nlohmann::json& args, AnswerSink done);
  // For the end-to-end tests: the next dialog answers path (null: cancelled) without opening.
  void answer_next_with(std::optional<std::string> path);
  // For the end-to-end tests: what the last dialog answered that way would have shown ({title,
  // folder, filters} with Qt's name filters), once; null until the next such dialog.
  nlohmann::json take_last_scripted_dialog() { return std::exchange(last_scripted_dialog_, nullptr); }
  // For the end-to-end tests: the dialog open now ({title, note, message, open}: the sentence under
  // its name field and the text of a message over it, each null when none shows, and how many file
  // dialogs the program shows), null when none is.
  nlohmann::json open_dialog_state() const;
  // For the end-to-end tests: answers the dialog open now as a person would: closes a message
  // shown over it first; else types path into its name field and presses Save or Open (nothing:
  // Cancel). False when no dialog is open.
  bool answer_open_dialog(const std::optional<std::string>& path);

 private:
  // Raises the dialog open now; false when there is none.
  bool bring_open_dialog_forward();

  QPointer<FileDialog> open_dialog_;
  std::optional<std::optional<std::string>> scripted_answer_;
  nlohmann::json last_scripted_dialog_;
};

struct ShellPlugins {
  LinkOpener shell;
  LaunchAtLogin autostart;
  ProcessControl process;
  SaveDialog dialog;
  UpdaterPlugin updater;

  // The answer to a plugin call, or nothing when no plugin offers that command.
  std::optional<commands::CommandAnswer> handle_call(std::string_view name, const nlohmann::json& args);
  // Calls answered later (a dialog waiting for the user): true when name is one, done then gets
  // the answer exactly once.
  bool handle_waiting_call(std::string_view name, const nlohmann::json& args, AnswerSink done);
};

inline constexpr std::string_view kPluginCallPrefix = "plugin:";

// "path": the user's Downloads folder ("plugin:path|download_dir").
// "os": the platform the program was built for, as the pages name it ("linux", "macos", "windows").
std::string_view os_platform();

// "window": what a page may do with its own window: "plugin:window|hide", "plugin:window|minimize"
// and "plugin:window|start_dragging" (the pages draw their own title bars).
inline constexpr std::string_view kWindowCallPrefix = "plugin:window|";

}  // namespace ferrowhistle::shell

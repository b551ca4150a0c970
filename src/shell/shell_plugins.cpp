/*
 * Carries out the "plugin:" calls: file dialogs, links, the Downloads folder, the platform name,
 * autostart and ending the process. A call comes in by one of two ways: handle_waiting_call passes
 * on a sink that is answered later, as a dialog needs, while handle_call returns its answer at
 * once. Saving and opening share one scripted answer and one open dialog, so a second request
 * never puts up a second window while the first is visible. Answers carry JSON text on success and
 * plain text on failure.
 */
#include "shell/shell_plugins.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <system_error>

#include "core/log.h"
#include "platform/link_scope.h"
#include "platform/user_folders.h"
#include "shell/file_dialog.h"
#include "shell/qt_shell.h"
#include "shell/run_events.h"

namespace ferrowhistle::shell {
namespace {

constexpr log::Logger kLog{"ferrowhistle::shell::plugins"};

commands::CommandAnswer null_answer() { return {true, "null"}; }
commands::CommandAnswer error_answer(std::string text) { return {false, std::move(text)}; }

// An error is passed on as it stands. Only a bool result has its value sent, as true or false;
// success of another type becomes null. The constexpr test drops the bool branch for those types,
// so a T without a printable value still compiles.
template <class T>
commands::CommandAnswer answer(const std::expected<T, std::string>& result) {
  if (!result) return error_answer(result.error());
  if constexpr (std::is_same_v<T, bool>) return {true, *result ? "true" : "false"};
  return null_answer();
}

// Arguments that are no object, a missing key and a value that is not text all give an empty
// string, so callers need no checks of their own.
QString text_arg(const nlohmann::json& args, const char* key) {
  const auto value = args.is_object() ? args.find(key) : args.end();
  if (value == args.end() || !value->is_string()) return {};
  return QString::fromStdString(value->get<std::string>());
}

// "Name (*.ext *.other)" for each filter with a name and at least one plain extension.
QStringList name_filters(const nlohmann::json& args) {
  QStringList filters;
  const auto list = args.is_object() ? args.find("filters") : args.end();
  if (list == args.end() || !list->is_array()) return filters;
  for (const auto& filter : *list) {
    if (!filter.is_object() || !filter.contains("name") || !filter["name"].is_string()) continue;
    QStringList patterns;
    for (const auto& extension : filter.value("extensions", nlohmann::json::array())) {
      if (!extension.is_string()) continue;
      const QString text = QString::fromStdString(extension.get<std::string>());
      // In a Qt name filter a space parts the patterns and a closing bracket ends them, so an
      // extension holding either would change the filter. Name "Text" with txt, "a b" and md gives
      // "Text (*.txt *.md)".
      if (!text.isEmpty() && !text.contains(QLatin1Char(' ')) && !text.contains(QLatin1Char(')'))) {
        patterns << QStringLiteral("*.") + text;
      }
    }
    if (patterns.isEmpty()) continue;
    filters << QString::fromStdString(filter["name"].get<std::string>()) + QStringLiteral(" (") +
                   patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

// The dump adds the quotes and escapes that JSON needs, such as for backslashes in a path. No
// path, as after a cancel, is the bare word null.
std::string path_answer(const std::optional<std::string>& path) { return path ? nlohmann::json(*path).dump() : "null"; }

nlohmann::json dialog_shown(const nlohmann::json& args) {
  nlohmann::json filters = nlohmann::json::array();
  for (const QString& filter : name_filters(args)) filters.push_back(filter.toStdString());
  return {{"title", text_arg(args, "title").toStdString()},
          {"folder", text_arg(args, "defaultPath").toStdString()},
          {"filters", std::move(filters)}};
}

}  // namespace

// Holds for one request only: whichever of save or open comes next uses it up and shows no window.
void SaveDialog::answer_next_with(std::optional<std::string> path) { scripted_answer_ = std::move(path); }

void SaveDialog::save(const nlohmann::json& args, AnswerSink done) {
  if (scripted_answer_) {
    last_scripted_dialog_ = dialog_shown(args);
    done({true, path_answer(*scripted_answer_)});
    scripted_answer_.reset();
    return;
  }
  // The earlier request keeps its own sink and still waits for its answer; this one gets null,
  // which the caller can't tell from a cancel.
  if (bring_open_dialog_forward()) {
    done(null_answer());
    return;
  }
  auto* dialog = new FileDialog(QApplication::activeWindow(), text_arg(args, "title"), text_arg(args, "defaultPath"));
  open_dialog_ = dialog;
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  if (const QStringList filters = name_filters(args); !filters.isEmpty()) dialog->setNameFilters(filters);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The finished signal comes on accepting and on cancelling alike, so the sink is answered either
  // way. The dialog is still alive here, since its deletion on close is left to the event loop.
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
    std::optional<std::string> chosen;
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
      chosen = dialog->selectedFiles().constFirst().toStdString();
    }
    done({true, path_answer(chosen)});
  });
  // Returns at once without waiting for the person; the answer comes through the handler above,
  // which must therefore be connected first.
  dialog->open();
}

void SaveDialog::open(const nlohmann::json& args, AnswerSink done) {
  const bool multiple = args.is_object() && args.value("multiple", false);
  const bool directory = args.is_object() && args.value("directory", false);
  // Keeps the scripted answer in the shape a real dialog gives: with multiple set, /a becomes
  // ["/a"], while no path stays null.
  const auto as_answer = [multiple](const std::optional<std::string>& path) {
    if (!path || !multiple) return path_answer(path);
    return nlohmann::json::array({*path}).dump();
  };
  if (scripted_answer_) {
    last_scripted_dialog_ = dialog_shown(args);
    done({true, as_answer(*scripted_answer_)});
    scripted_answer_.reset();
    return;
  }
  if (bring_open_dialog_forward()) {
    done(null_answer());
    return;
  }
  auto* dialog = new FileDialog(QApplication::activeWindow(), text_arg(args, "title"), text_arg(args, "defaultPath"));
  open_dialog_ = dialog;
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  // A folder request wins over multiple: with both set one folder can be picked, yet the answer is
  // still a list, because its shape follows multiple alone.
  dialog->setFileMode(directory  ? QFileDialog::Directory
                      : multiple ? QFileDialog::ExistingFiles
                                 : QFileDialog::ExistingFile);
  if (const QStringList filters = name_filters(args); !directory && !filters.isEmpty()) dialog->setNameFilters(filters);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, multiple, done = std::move(done)](int result) {
    // Cancelling and accepting with nothing selected both end as an empty list, and so as null.
    const QStringList chosen = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList{};
    if (chosen.isEmpty()) {
      done(null_answer());
      return;
    }
    if (!multiple) {
      done({true, path_answer(chosen.constFirst().toStdString())});
      return;
    }
    nlohmann::json paths = nlohmann::json::array();
    for (const QString& path : chosen) paths.push_back(path.toStdString());
    done({true, paths.dump()});
  });
  dialog->open();
}

// A dialog that has closed but is not yet deleted is hidden, so it counts as not open and a new
// one may be made.
bool SaveDialog::bring_open_dialog_forward() {
  if (open_dialog_ == nullptr || !open_dialog_->isVisible()) return false;
  open_dialog_->raise();
  open_dialog_->activateWindow();
  return true;
}

nlohmann::json SaveDialog::open_dialog_state() const {
  if (open_dialog_ == nullptr || !open_dialog_->isVisible()) return nullptr;
  nlohmann::json message = nullptr;
  // A message box the dialog has put up is its child; if several are visible, the text of the last
  // one found is reported.
  for (const QMessageBox* box : open_dialog_->findChildren<QMessageBox*>()) {
    if (box->isVisible()) message = box->text().toStdString();
  }
  const QString note = open_dialog_->note();
  int open = 0;
  // Counts the visible file dialogs of the whole application, not just the one kept here, so a
  // stray second one would show as 2.
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (qobject_cast<const QFileDialog*>(window) != nullptr && window->isVisible()) ++open;
  }
  return {{"title", open_dialog_->windowTitle().toStdString()},
          {"note", note.isEmpty() ? nlohmann::json(nullptr) : nlohmann::json(note.toStdString())},
          {"message", std::move(message)},
          {"open", open}};
}

// True means only that a visible dialog was there to act on. A message box in front is dealt with
// first, and the path is not used in that call.
bool SaveDialog::answer_open_dialog(const std::optional<std::string>& path) {
  if (open_dialog_ == nullptr || !open_dialog_->isVisible()) return false;
  for (QMessageBox* box : open_dialog_->findChildren<QMessageBox*>()) {
    if (box->isVisible()) {
      box->accept();
      return true;
    }
  }
  if (!path) {
    open_dialog_->reject();
    return true;
  }
  // As a person does it: the name typed into the dialog's field, then its Save or Open button.
  auto* field = open_dialog_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  // These are the object names Qt gives the parts of its own file dialog. Where they can't be
  // found, the path is selected and accepted directly below.
  auto* buttons = open_dialog_->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  QPushButton* accept = buttons != nullptr ? buttons->button(open_dialog_->acceptMode() == QFileDialog::AcceptSave
                                                                 ? QDialogButtonBox::Save
                                                                 : QDialogButtonBox::Open)
                                           : nullptr;
  if (field == nullptr || accept == nullptr) {
    open_dialog_->selectFile(QString::fromStdString(*path));
    open_dialog_->accept();
    return true;
  }
  field->setText(QString::fromStdString(*path));
  accept->click();
  return true;
}

// True tells the caller that the sink was taken over. Names other than the two dialogs go to the
// updater, whose result is returned unchanged.
bool ShellPlugins::handle_waiting_call(std::string_view name, const nlohmann::json& args, AnswerSink done) {
  if (name == "plugin:dialog|save") {
    dialog.save(args, std::move(done));
    return true;
  }
  if (name == "plugin:dialog|open") {
    dialog.open(args, std::move(done));
    return true;
  }
  return updater.handle(name, args, std::move(done));
}

// Chosen when compiling; whatever is neither Apple nor Windows reports linux.
std::string_view os_platform() {
#if defined(__APPLE__)
  return "macos";
#elif defined(_WIN32)
  return "windows";
#else
  return "linux";
#endif
}

// False covers both a link outside the scope and one the desktop would not open; only the first is
// logged here.
bool LinkOpener::open(std::string_view url) const {
  if (!platform::is_openable_link(url)) {
    kLog.warn("refused to open a link outside the opening scope: {}", url);
    return false;
  }
  // A string_view need not end in a zero byte, so the length is passed along.
  return QDesktopServices::openUrl(QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()))));
}

// Encoding fully first, so that a space becomes %20, means the scope check reads the same text
// that is opened. The result is dropped.
void LinkOpener::open(const QUrl& url) const { open(url.toString(QUrl::FullyEncoded).toStdString()); }

void ProcessControl::exit(int code) const {
  // The event loop must be ended on the GUI thread, whichever thread asks. The run end is captured
  // by reference, so it has to outlive this step.
  on_gui_thread([code, &run_end = run_end_] {
    run_end.handle({RunEventKind::ExitRequested, code});
    // Only a restart comes back here: let the event loop finish.
    QCoreApplication::exit(code);
  });
}

void ProcessControl::restart() const { exit(kRestartExitCode); }

// Answers at once, or gives nullopt when the name is none of those below, so the caller can tell
// an unknown name from a failed call.
std::optional<commands::CommandAnswer> ShellPlugins::handle_call(std::string_view name, const nlohmann::json& args) {
  if (name == "plugin:shell|open") {
    const auto path = args.is_object() ? args.find("path") : args.end();
    if (!args.is_object() || path == args.end() || !path->is_string()) {
      return error_answer("command open missing required key path");
    }
    const std::string url = path->get<std::string>();
    // Asked before opening so that a refusal gets its own error text, apart from a failure to
    // open.
    if (!platform::is_openable_link(url)) return error_answer("not allowed to open " + url);
    if (!shell.open(url)) return error_answer("could not open " + url);
    return null_answer();
  }
  if (name == "plugin:path|download_dir") {
    const auto folder = platform::user_folders::user_folder(platform::user_folders::UserFolder::Downloads);
    if (!folder) return error_answer("The Downloads folder could not be found.");
    // A new account may have none yet: a save dialog would then open in the program's working
    // folder, where exports are refused.
    std::error_code error;
    // Gives true only when a folder was really created, so the permissions of an existing one are
    // left alone. A failure here is not reported; the path is answered all the same.
    if (std::filesystem::create_directories(*folder, error)) {
      std::filesystem::permissions(*folder, std::filesystem::perms::owner_all, error);
    }
    return commands::CommandAnswer{true, nlohmann::json(folder->string()).dump()};
  }
  if (name == "plugin:os|platform") return commands::CommandAnswer{true, "\"" + std::string(os_platform()) + "\""};
  if (name == "plugin:autostart|enable") return answer(autostart.enable());
  if (name == "plugin:autostart|disable") return answer(autostart.disable());
  if (name == "plugin:autostart|is_enabled") return answer(autostart.is_enabled());
  if (name == "plugin:process|exit") {
    const auto code = args.is_object() ? args.find("code") : args.end();
    // A missing code or one that is not a whole number ends the process with 0.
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

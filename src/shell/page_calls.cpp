/*
 * Routes a page's call to whoever can answer it and sees that one answer goes back.
 * PageCalls::handle first refuses oversized input, then parses the arguments and picks a branch by
 * name: the page's own window, the plugins, the test calls or the dispatcher. A branch either
 * fills answer, which is sent at the end, or returns early because the result comes later through
 * a callback. With close_window_ empty the test branches are skipped, and those names go to the
 * dispatcher like ordinary commands.
 */
#include "shell/page_calls.h"

#include <fmt/format.h>

#include "commands/dispatcher.h"
#include "shell/page_bridge.h"
#include "shell/shell_plugins.h"
#include "shell/test_hooks.h"

namespace ferrowhistle::shell {

std::optional<std::string> oversized_arguments(std::string_view command, std::size_t argument_chars) {
  // The limit itself still passes: an ordinary command may have 8,388,608 characters and is
  // refused with 8,388,609, while write_export_file may have 67,108,864.
  const std::size_t limit = command == "write_export_file" ? kMaxExportArgumentChars : kMaxArgumentChars;
  if (argument_chars <= limit) return std::nullopt;
  return fmt::format("The arguments of command {} are too long ({} characters; at most {}).", command, argument_chars,
                     limit);
}

PageCalls::PageCalls(commands::Dispatcher& dispatcher, ShellPlugins& plugins, platform::Shell& shell,
                     TaskRuntime& runtime, std::function<bool(std::string_view window)> close_window,
                     OwnWindowCall own_window, TestCall more_tests)
    : dispatcher_(dispatcher),
      plugins_(plugins),
      shell_(shell),
      runtime_(runtime),
      close_window_(std::move(close_window)),
      own_window_(std::move(own_window)),
      more_tests_(std::move(more_tests)) {}

void PageCalls::handle(PageBridge& page, int call_id, const QString& command, const QString& args_json) {
  // Sizes are checked before anything is copied or parsed.
  if (static_cast<std::size_t>(command.size()) > kMaxCommandNameChars) {
    page.answer(call_id, false, std::string(kCommandNameTooLong));
    return;
  }
  std::string name = command.toStdString();
  if (auto refusal = oversized_arguments(name, static_cast<std::size_t>(args_json.size()))) {
    page.answer(call_id, false, std::move(*refusal));
    return;
  }
  auto read = commands::read_call_arguments(name, args_json.toStdString());
  if (!read) {
    page.answer(call_id, false, std::move(read.error()));
    return;
  }
  nlohmann::json args = std::move(*read);

  std::optional<commands::CommandAnswer> answer;
  // Tested before the plugin prefix, so that a window call stays out of plugins_. The handler gets
  // the bare action: "plugin:window|close" arrives as "close".
  if (name.starts_with(kWindowCallPrefix)) {
    if (own_window_) answer = own_window_(page.label(), std::string_view(name).substr(kWindowCallPrefix.size()));
  } else if (name.starts_with(kPluginCallPrefix)) {
    // Holds page by reference, so the page has to outlive the pending answer.
    const auto answer_later = [&page, call_id](commands::CommandAnswer result) {
      page.answer(call_id, result.ok, std::move(result.body));
    };
    // True means the plugin answers through answer_later; going on from here would answer the call
    // twice.
    if (plugins_.handle_waiting_call(name, args, answer_later)) return;
    answer = plugins_.handle_call(name, args);
  } else if (close_window_ && name == kAnswerSaveDialogCall) {
    // The end-to-end tests choose the file instead of a person.
    const auto path = args.is_object() ? args.find("path") : args.end();
    // A missing or non-string path is passed on as no value. Arguments that are not an object give
    // args.end(), which the same check catches.
    plugins_.dialog.answer_next_with(
        path != args.end() && path->is_string() ? std::optional<std::string>(path->get<std::string>()) : std::nullopt);
    answer = commands::CommandAnswer{true, "null"};
  } else if (close_window_ && name == kLastDialogCall) {
    answer = commands::CommandAnswer{true, plugins_.dialog.take_last_scripted_dialog().dump()};
  } else if (close_window_ && name == kFileDialogCall) {
    answer = commands::CommandAnswer{true, plugins_.dialog.open_dialog_state().dump()};
  } else if (close_window_ && name == kAnswerFileDialogCall) {
    const auto path = args.is_object() ? args.find("path") : args.end();
    const bool answered = plugins_.dialog.answer_open_dialog(
        path != args.end() && path->is_string() ? std::optional<std::string>(path->get<std::string>()) : std::nullopt);
    answer = answered ? commands::CommandAnswer{true, "null"}
                      : commands::CommandAnswer{false, "test:answer_file_dialog: no file dialog is open"};
  } else if (close_window_ && name.starts_with(kTestCallPrefix)) {
    answer = handle_test_call(name, args, shell_, runtime_, close_window_);
    if (!answer && more_tests_) answer = more_tests_(name, args);
  } else {
    // Task commands answer later from a worker thread; PageBridge::answer queues to the GUI.
    commands::CommandCall call{name, std::move(args), [&page, call_id](commands::CommandAnswer result) {
                                 page.answer(call_id, result.ok, std::move(result.body));
                               }};
    // The call holds a copy of name, because the not-found sentence below still needs it when
    // dispatch returns false.
    if (dispatcher_.dispatch(std::move(call))) return;
  }
  // Still empty when the chosen handler is unset or does not know the name.
  if (!answer) answer = commands::CommandAnswer{false, fmt::format("command {} not found", name)};
  page.answer(call_id, answer->ok, std::move(answer->body));
}

}  // namespace ferrowhistle::shell

#pragma once
// Test-only calls, for the end-to-end tests of the shell: answered only by the test build of the
// program (ferrowhistle-with-test-hooks), which links them in; the shipped program links
// no_test_hooks.cpp, which answers none.
//   "test:emit_event" {event, payload, window?}: the core emits a declared event from a worker thread,
//   to one window or to all, as any background task would.
//   "test:close_window" {window}: asks the window to close, as its close button would.
//   "test:window_visible" {window}: whether the shell reports the window as visible.
//   "test:show_window" {window}: shows the window, as the core does when it summons one.
//   "test:eval_script" {window, script}: the core runs script in the window's page from a worker
//   thread, as the overlay's driver does.
//   "test:answer_save_dialog" {path}: the next save dialog answers path (null or missing: the user
//   cancelled) without opening.
//   "test:last_dialog": what the last dialog answered that way would have shown: {title, folder,
//   filters}, once; null until the next one.
//   "test:file_dialog": the file dialog open now ({title, message}), null when none is.
//   "test:answer_file_dialog" {path}: answers the open file dialog as a person does: a message over
//   it is closed first; else path is typed into its name field and Save or Open pressed (null or
//   missing: Cancel). Fails when no dialog is open.
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string_view>

#include "commands/dispatcher.h"

namespace ferrowhistle {
class TaskRuntime;
namespace platform {
class Shell;
}
}  // namespace ferrowhistle

namespace ferrowhistle::shell {

inline constexpr std::string_view kTestCallPrefix = "test:";
inline constexpr std::string_view kAnswerSaveDialogCall = "test:answer_save_dialog";
inline constexpr std::string_view kLastDialogCall = "test:last_dialog";
inline constexpr std::string_view kFileDialogCall = "test:file_dialog";
inline constexpr std::string_view kAnswerFileDialogCall = "test:answer_file_dialog";

bool test_hooks_enabled();

// Closes a window the way the desktop does; false when there is no such window.
using WindowCloser = std::function<bool(std::string_view window)>;

// The answer to a test call, or nothing when no such call exists.
std::optional<commands::CommandAnswer> handle_test_call(std::string_view name, const nlohmann::json& args,
                                                        platform::Shell& shell, TaskRuntime& runtime,
                                                        const WindowCloser& close_window);

}  // namespace ferrowhistle::shell

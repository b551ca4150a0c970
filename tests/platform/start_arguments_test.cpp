// What a start's command line asks, as the entry and the program's library both read it: only the
// version argument alone is the updater's start check (anything more runs the program, so that a
// check never takes the running program's place and a start never answers as a check), an action
// is handed over whatever else is given, and the window's start follows the login item before the
// client's action.
#include "platform/start_arguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ferrowhistle::platform {
namespace {

using Window = StartArguments::Window;

struct ArgumentsCase {
  std::vector<const char*> arguments;  // after the program
  bool version;
  std::optional<InstanceRequest> action;
  Window window;
};

TEST(StartArgumentsTest, EachStartIsReadAsItsArgumentsAsk) {
  const ArgumentsCase cases[] = {
      {{}, false, std::nullopt, Window::Shown},
      {{"--version"}, true, std::nullopt, Window::Shown},
      {{"--version", "--background"}, false, std::nullopt, Window::HiddenForAction},
      {{"--background", "--version"}, false, std::nullopt, Window::HiddenForAction},
      {{"--toggle-recording"}, false, InstanceRequest::ToggleRecording, Window::Shown},
      {{"--quick-recall", "--toggle-recording"}, false, InstanceRequest::QuickRecall, Window::Shown},
      {{"--autostart"}, false, std::nullopt, Window::HiddenAtLogin},
      {{"--background"}, false, std::nullopt, Window::HiddenForAction},
      {{"--background", "--autostart"}, false, std::nullopt, Window::HiddenAtLogin},
      {{"--autostart", "--background"}, false, std::nullopt, Window::HiddenAtLogin},
      {{"--show"}, false, std::nullopt, Window::Shown},
  };
  for (const auto& one : cases) {
    std::vector<const char*> argv{"ferrowhistle"};
    argv.insert(argv.end(), one.arguments.begin(), one.arguments.end());
    std::string given;
    for (const char* argument : one.arguments) given += std::string(" ") + argument;
    SCOPED_TRACE("ferrowhistle" + given);
    const StartArguments asked = read_start_arguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(asked.version, one.version);
    EXPECT_EQ(asked.action, one.action);
    EXPECT_EQ(asked.window, one.window);
    EXPECT_EQ(asked.runs_program(), !one.version && !one.action);
  }
}

}  // namespace
}  // namespace ferrowhistle::platform

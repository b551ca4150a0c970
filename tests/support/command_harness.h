#pragma once
// Calling command families as the pages do: through a real dispatcher on a real task runtime, with
// a fresh AppState, an in-memory shell and a desktop of the test's pieces (the rest unavailable).
// Every successful answer is checked against the command's declared answer type.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <string>

#include "commands/areas.h"
#include "commands/dispatcher.h"
#include "core/task_runtime.h"
#include "platform/desktop.h"
#include "platform/desktop_facilities.h"
#include "services/app_state/app_state.h"
#include "support/declared_answers.h"
#include "support/platform/memory_shell.h"

namespace ferrowhistle::testing {

class CommandHarness {
 public:
  // register_family adds the bodies under test (one or more register_*_commands); the pieces
  // offered must outlive the harness.
  explicit CommandHarness(const std::function<void(commands::CommandRegistry&)>& register_family,
                          const platform::DesktopFacilities& offered = {})
      : state_(AppState::create()), runtime_(2, 2), desktop_(shell_, offered), areas_(*state_, desktop_, runtime_) {
    commands::CommandRegistry registry;
    register_family(registry);
    dispatcher_ = std::make_unique<commands::Dispatcher>(commands::CommandContext{*state_, areas_, runtime_},
                                                         std::move(registry));
  }

  commands::CommandAnswer call(std::string name, nlohmann::json args = nlohmann::json::object()) {
    return answer_of(*dispatcher_, std::move(name), std::move(args)).get();
  }
  // Hands the call over and returns; reply gets the answer.
  bool dispatch(std::string name, nlohmann::json args, std::function<void(commands::CommandAnswer)> reply) {
    return dispatcher_->dispatch(commands::CommandCall{name, commands::CallPayload(std::move(args)),
                                                       checking_declared_answer(name, std::move(reply))});
  }
  // A call whose arguments arrive as the page's text, read as the shell reads them.
  commands::CommandAnswer call_text(std::string name, std::string_view arguments) {
    auto args = commands::read_call_arguments(name, arguments);
    if (!args) return {false, std::move(args.error())};
    return call(std::move(name), std::move(*args));
  }
  // The answer's JSON text of a call expected to succeed / the sentence of one expected to fail.
  std::string ok(std::string name, nlohmann::json args = nlohmann::json::object()) {
    const commands::CommandAnswer answer = call(name, std::move(args));
    EXPECT_TRUE(answer.ok) << name << ": " << answer.body;
    return answer.body;
  }
  std::string failed(std::string name, nlohmann::json args = nlohmann::json::object()) {
    const commands::CommandAnswer answer = call(name, std::move(args));
    EXPECT_FALSE(answer.ok) << name << ": " << answer.body;
    return answer.body;
  }

  AppState& state() { return *state_; }
  commands::Areas& areas() { return areas_; }
  platform::MemoryShell& shell() { return shell_; }
  TaskRuntime& runtime() { return runtime_; }

 private:
  std::unique_ptr<AppState> state_;
  platform::MemoryShell shell_;
  TaskRuntime runtime_;
  platform::Desktop desktop_;
  commands::Areas areas_;
  std::unique_ptr<commands::Dispatcher> dispatcher_;
};

}  // namespace ferrowhistle::testing

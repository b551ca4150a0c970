#pragma once
// Every successful answer a command test sees is checked against the answer type its command
// declares, the type the pages' command types are generated from: an answer whose shape changed
// fails the test that produced it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "commands/dispatcher.h"
#include "commands/registry.h"
#include "core/page_shape.h"

namespace ferrowhistle::testing {

inline void expect_declared_answer(std::string_view name, const commands::CommandAnswer& answer) {
  // Only the declarations are read; the bodies are never run.
  static const commands::CommandRegistry every_command = commands::build_command_registry();
  const commands::CommandRegistry::Entry* entry = every_command.find(name);
  if (!answer.ok || entry == nullptr) return;
  const auto value = nlohmann::json::parse(answer.body, nullptr, false);
  ASSERT_FALSE(value.is_discarded()) << name << " answered text that is not JSON: " << answer.body;
  EXPECT_EQ(pages::shape_mismatch(entry->declaration.answer, value), "") << name << " answered " << answer.body;
}

// The responder a test hands the dispatcher, with the answer checked before it goes on.
inline commands::Responder checking_declared_answer(std::string name, commands::Responder respond) {
  return [name = std::move(name), respond = std::move(respond)](commands::CommandAnswer answer) {
    expect_declared_answer(name, answer);
    respond(std::move(answer));
  };
}

// Hands a call to the dispatcher as a page does; the future holds its checked answer.
inline std::future<commands::CommandAnswer> answer_of(commands::Dispatcher& dispatcher, std::string name,
                                                      nlohmann::json args = nlohmann::json::object()) {
  auto answered = std::make_shared<std::promise<commands::CommandAnswer>>();
  auto future = answered->get_future();
  EXPECT_TRUE(dispatcher.dispatch(commands::CommandCall{
      name, commands::CallPayload(std::move(args)),
      checking_declared_answer(name, [answered](commands::CommandAnswer a) { answered->set_value(std::move(a)); })}));
  return future;
}

}  // namespace ferrowhistle::testing

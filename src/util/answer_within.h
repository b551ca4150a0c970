#pragma once
// A question that may never return (a display or a bus that takes the connection and then says
// nothing), asked on a thread of its own so that the asker waits no longer than its deadline.
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace ferrowhistle {

// The answer of `ask`, or nothing when it did not come within the deadline. The thread is never
// waited for: a question that never returns keeps it.
template <class Ask>
std::optional<std::invoke_result_t<Ask>> answer_within(Ask ask, std::chrono::milliseconds deadline) {
  using Answer = std::invoke_result_t<Ask>;
  auto answer = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answered = answer->get_future();
  std::thread([answer, ask = std::move(ask)]() mutable { answer->set_value(ask()); }).detach();
  if (answered.wait_for(deadline) != std::future_status::ready) return std::nullopt;
  return answered.get();
}

}  // namespace ferrowhistle

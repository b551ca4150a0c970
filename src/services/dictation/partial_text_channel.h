#pragma once
// The channel through which text recognised during a take would reach live typing: it holds one
// value, the whole text recognised so far (empty at first), and the receiver learns when a value
// it has not seen arrives or when every sender is gone.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace ferrowhistle::dictation {

namespace detail {
struct PartialTextState {
  std::mutex mutex;
  std::string value;
  std::uint64_t version = 0;
  std::uint64_t seen = 0;
  std::size_t senders = 1;
  std::function<void(bool closed)> waiter;
};
}  // namespace detail

class PartialTextSender {
 public:
  explicit PartialTextSender(std::shared_ptr<detail::PartialTextState> state) : state_(std::move(state)) {}
  PartialTextSender(const PartialTextSender& other);
  PartialTextSender(PartialTextSender&&) noexcept = default;
  PartialTextSender& operator=(const PartialTextSender&) = delete;
  PartialTextSender& operator=(PartialTextSender&&) = delete;
  ~PartialTextSender() { close(); }

  // Replaces the value and wakes a waiting receiver.
  void publish(std::string text);
  // This sender is gone; the channel closes with the last one.
  void close();

 private:
  std::shared_ptr<detail::PartialTextState> state_;
};

class PartialTextReceiver {
 public:
  explicit PartialTextReceiver(std::shared_ptr<detail::PartialTextState> state) : state_(std::move(state)) {}

  // Calls `ready(false)` once a value not yet seen is there, else `ready(true)` once every sender
  // is gone; at once (on this thread) when either already holds, else on the sending thread.
  // One wait at a time.
  void when_changed(std::function<void(bool closed)> ready);
  // The newest value, from now on seen.
  std::string take_newest();

 private:
  std::shared_ptr<detail::PartialTextState> state_;
};

// The initial empty value counts as seen.
std::pair<PartialTextSender, PartialTextReceiver> make_partial_text_channel();

}  // namespace ferrowhistle::dictation

/*
 * Queues notices under a mutex and hands them to the desktop from a single worker thread. Senders
 * push and wake the worker, which moves the front notice out and calls the desktop with the lock
 * released, so a slow call does not block a sender. The destructor sets a flag under the same
 * mutex, wakes the worker and joins it.
 */
#include "platform/notice_sender.h"

#include "core/log.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::notifications"};

}  // namespace

NoticeSender::NoticeSender(Notifications& desktop) : desktop_(desktop), thread_([this] { run(); }) {}

NoticeSender::~NoticeSender() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

void NoticeSender::send(Notice notice) {
  {
    std::lock_guard lock(mutex_);
    // The notice run() has already taken is not counted: with four waiting, a fifth evicts the
    // front one and the size stays at four.
    if (waiting_.size() >= kWaiting) {
      waiting_.pop_front();
      ++dropped_;
      kLog.info("a notice was dropped: the desktop has not taken the ones before it");
    }
    waiting_.push_back(std::move(notice));
  }
  wake_.notify_one();
}

std::expected<void, std::string> NoticeSender::show(const Notice& notice) {
  send(notice);
  return {};
}

std::uint64_t NoticeSender::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

void NoticeSender::run() {
  for (;;) {
    Notice notice;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      // Checked before the queue, so stopping wins over notices still waiting.
      if (stopping_) return;
      notice = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // A failure is logged where it happens; nobody waits for the outcome.
    (void)desktop_.show(notice);
  }
}

}  // namespace ferrowhistle::platform

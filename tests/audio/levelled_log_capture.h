/*
 * Adds a sink to spdlog's default logger for the object's lifetime and answers questions from
 * copies of what the sink has stored, so a test can ask while other threads log. The logger's list
 * of sinks has no lock of its own: create and destroy the object while no other thread is logging.
 */
#pragma once
// Collects the records (with their levels) written to the program's logger while a test runs,
// for code that logs from its own threads.
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ferrowhistle::testing {

class LevelledLogCapture {
 public:
  struct Record {
    spdlog::level::level_enum level;
    std::string message;
  };

  LevelledLogCapture() : sink_(std::make_shared<Sink>()) { spdlog::default_logger()->sinks().push_back(sink_); }
  ~LevelledLogCapture() {
    // Removes this object's sink by pointer and leaves the others; the default logger must still
    // be the one the constructor used.
    auto& sinks = spdlog::default_logger()->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  LevelledLogCapture(const LevelledLogCapture&) = delete;
  LevelledLogCapture& operator=(const LevelledLogCapture&) = delete;

  std::vector<Record> records() const { return sink_->records(); }

  // Both the level and the whole message must match; part of a message does not count.
  int count(spdlog::level::level_enum level, const std::string& message) const {
    const auto all = records();
    return static_cast<int>(
        std::count_if(all.begin(), all.end(), [&](const Record& r) { return r.level == level && r.message == message; }));
  }
  bool has(spdlog::level::level_enum level, const std::string& message) const { return count(level, message) > 0; }

  // Waits until `message` has been logged at `level` at least `times` times.
  bool wait_for(spdlog::level::level_enum level, const std::string& message, int times = 1,
                std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    // The count comes before the time check, so records already there are found even with a
    // timeout of zero.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (count(level, message) < times) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  class Sink final : public spdlog::sinks::base_sink<std::mutex> {
   public:
    std::vector<Record> records() {
      // The base class holds this same mutex while it calls sink_it_, so a copy never meets a
      // half-added record; locking it again inside sink_it_ would deadlock.
      std::lock_guard lock(mutex_);
      return records_;
    }

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      // The payload is a view that lasts only for this call, hence the copy. It is the bare
      // message, without the pattern's time or level.
      records_.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}

   private:
    std::vector<Record> records_;
  };

  std::shared_ptr<Sink> sink_;
};

}  // namespace ferrowhistle::testing

#pragma once
// The speaker labels' preparations: one at a time, in the order they were asked for.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ferrowhistle::diarization {

// A lock whose waiters get it in the order they asked.
class FairLock {
 public:
  void lock();
  void unlock();

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ = 0;
  std::uint64_t serving_ = 0;
};

// The state of the preparations.
struct SpeakerLabelPrepState {
  FairLock lock;
  std::atomic<bool> preparing{false};
  std::atomic<bool> download_started{false};
};

}  // namespace ferrowhistle::diarization

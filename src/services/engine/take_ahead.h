#pragma once
// What the speech engine works out for one dictation take while it records, handed from the take's
// start to its stop: the language found in its first seconds of speech ("auto"), and the text of
// each of its windows completed before the stop. The take drops it when it is cancelled or done,
// and the engine's work for it stops; nothing in it ever reaches another take.
//
// Every result is kept with the key it was made under (the engine and its settings then). A result
// made under another key is never handed out, so work of an engine since replaced, or done before
// a setting changed, is recognised again rather than used.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "services/engine/window_text.h"

namespace ferrowhistle::engine {

// The engine and the state of its settings that a result belongs to.
struct AheadKey {
  std::uint64_t engine = 0;
  std::uint64_t settings = 0;

  bool operator==(const AheadKey&) const = default;
};

// One window of the take, recognised while the take recorded.
struct RecognisedWindow {
  std::size_t index = 0;     // its number among the take's windows
  std::size_t samples = 0;   // its length
  std::uint64_t digest = 0;  // of its samples (window_digest)
  std::string text;
  std::vector<WordTime> word_times;  // of the words of `text`, as WindowText holds them

  bool operator==(const RecognisedWindow&) const = default;
};

// A digest of a window's samples, bit for bit: the stop uses a window recognised during the take
// only when the take's final samples there are those it was recognised from.
std::uint64_t window_digest(std::span<const float> samples);

class TakeAhead {
 public:
  TakeAhead() = default;
  TakeAhead(const TakeAhead&) = delete;
  TakeAhead& operator=(const TakeAhead&) = delete;

  // The take was cancelled or is done: work still waiting for it is dropped.
  void drop() { dropped_.store(true); }
  bool dropped() const { return dropped_.load(); }

  // The language found for the take under `key`.
  std::optional<std::string> language(const AheadKey& key) const;
  void keep_language(const AheadKey& key, std::string code);

  // The windows recognised under `key`, from the take's first, in order.
  std::vector<RecognisedWindow> windows(const AheadKey& key) const;
  // Whether window `index` is the next one to recognise under `key`: windows are recognised in
  // order, and none after one that failed or was dropped.
  bool wants_window(const AheadKey& key, std::size_t index) const;
  void keep_window(const AheadKey& key, RecognisedWindow window);
  // No more windows for this take: the stop recognises the rest.
  void close_windows();

 private:
  // Under the lock: forgets what was kept under another key.
  void adopt(const AheadKey& key);

  std::atomic<bool> dropped_{false};
  mutable std::mutex mutex_;
  std::optional<AheadKey> key_;
  std::optional<std::string> language_;
  std::vector<RecognisedWindow> windows_;
  bool windows_closed_ = false;
};

}  // namespace ferrowhistle::engine

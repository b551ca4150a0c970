#pragma once
// Text shortcuts in every application: while switched on, a thread of its own watches the keys
// typed anywhere, and when a trigger has just been typed as a word, a short-lived thread deletes
// it with Backspace presses and pastes the filled expansion through the clipboard, as a numbered
// paste under the program's paste lock, so that the user's clipboard comes back afterwards.
// Log lines begin with "[GlobalExpander] ".
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/async_mutex.h"
#include "core/clock.h"
#include "platform/clipboard.h"
#include "platform/input_monitor.h"
#include "platform/platform_words.h"
#include "platform/synthetic_keys.h"
#include "services/app_state/app_state.h"
#include "services/database/database.h"
#include "services/global_expander/triggers.h"
#include "services/paste/clipboard_restore.h"
#include "util/guarded.h"

namespace ferrowhistle::global_expander {

inline constexpr std::string_view kStartTimedOut = "Global text expansion did not start in time";
inline constexpr std::string_view kCouldNotStart =
    text::joined<"Global text expansion could not start. It needs ", platform::words::kKeyWatchNeeds, ".">;

inline constexpr std::string_view kTypingHidden =
    "This Wayland session does not let programs watch typing in other apps, so global text expansion stays off.";

// A detached thread per call.
void spawn_detached(std::function<void()> work);

// What the expander works with; the facilities outlive it.
struct ExpanderDesk {
  platform::InputMonitor& monitor;
  platform::Clipboard& clipboard;
  platform::SyntheticKeys& keys;
  Clock& clock;
  paste::ClipboardState& clipboard_state;
  AsyncMutex& paste_lock;
  // Runs one expansion on a thread of its own.
  std::function<void(std::function<void()>)> spawn = spawn_detached;
  std::chrono::milliseconds start_timeout{3000};
  // A Wayland session: the keyboard watch would see the typing of its X11 windows only.
  bool typing_hidden = false;
};

class GlobalExpander {
 public:
  ~GlobalExpander();

  // Switches on (loading the triggers) or off. Holds the database lock while it starts.
  std::expected<void, std::string> toggle(const DatabaseSlot& db_slot, const ExpanderDesk& desk, bool enabled);
  bool is_running() const { return running_.load(); }
  // Reloads the triggers while running; does nothing (and reads nothing) while stopped.
  std::expected<void, std::string> refresh(const DatabaseSlot& db_slot);
  // Replaces the triggers with the enabled shortcuts; on failure the old ones stay.
  std::expected<void, std::string> reload_triggers(database::Database& db);
  std::vector<ActiveTrigger> triggers() const { return triggers_.get(); }
  bool injecting() const { return injecting_.load(); }
  // Stops the key watch and waits for its thread, before the desk it types with goes away.
  void shut_down();

 private:
  struct StartReply;
  std::expected<void, std::string> start(const DatabaseSlot& db_slot, const ExpanderDesk& desk);
  void stop();
  void run_monitor(std::shared_ptr<StartReply> reply);
  platform::InputNotices notices();
  void on_key_down(const platform::MonitoredKeyDown& key);
  void on_interrupted();
  void expand(const ExpanderDesk& desk, const TriggerMatch& match);
  void clear_typed() { typed_.lock()->clear(); }

  std::optional<ExpanderDesk> desk_;
  Guarded<TypedBuffer> typed_;
  mutable Guarded<std::vector<ActiveTrigger>> triggers_;
  std::atomic<bool> running_{false};
  std::atomic<bool> injecting_{false};
  std::atomic<std::uint32_t> interruptions_{0};
  std::atomic<bool> hint_logged_{false};
  // A monitor thread exists (starting, running or ending): never a second one.
  std::mutex thread_mutex_;
  std::condition_variable thread_ended_;
  bool thread_alive_ = false;
};

}  // namespace ferrowhistle::global_expander

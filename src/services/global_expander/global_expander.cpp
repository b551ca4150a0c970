#include "services/global_expander/global_expander.h"

#include <fmt/format.h>

#include <system_error>
#include <thread>

#include "core/log.h"
#include "services/database/list_queries.h"
#include "services/paste/held_modifiers.h"
#include "util/utf8.h"

namespace ferrowhistle::global_expander {
namespace {

using namespace std::chrono_literals;
using platform::Key;
using platform::MonitoredKey;

constexpr log::Logger kLog{"ferrowhistle::services::global_expander"};

bool clears_typing(MonitoredKey key) { return key != MonitoredKey::Other; }

}  // namespace

// One start's answer, handed from the monitor thread to the waiting command. A start that gave up
// waiting marks it abandoned, and a thread that comes up after that closes its watch again.
struct GlobalExpander::StartReply {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<std::expected<void, std::string>> result;
  bool abandoned = false;
};

void spawn_detached(std::function<void()> work) { std::thread(std::move(work)).detach(); }

GlobalExpander::~GlobalExpander() { shut_down(); }

void GlobalExpander::shut_down() {
  if (desk_) desk_->monitor.stop();
  std::unique_lock lock(thread_mutex_);
  thread_ended_.wait(lock, [this] { return !thread_alive_; });
}

std::expected<void, std::string> GlobalExpander::toggle(const DatabaseSlot& db_slot, const ExpanderDesk& desk,
                                                        bool enabled) {
  if (!enabled) {
    stop();
    return {};
  }
  if (desk.typing_hidden) return std::unexpected(std::string(kTypingHidden));
  return start(db_slot, desk);
}

std::expected<void, std::string> GlobalExpander::start(const DatabaseSlot& db_slot, const ExpanderDesk& desk) {
  auto db = db_slot->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  if (running_.load()) return {};
  {
    // A thread from an earlier start may still be ending; it goes first.
    std::unique_lock lock(thread_mutex_);
    if (!thread_ended_.wait_for(lock, desk.start_timeout, [this] { return !thread_alive_; })) {
      return std::unexpected(std::string(kStartTimedOut));
    }
    if (auto loaded = reload_triggers(**db); !loaded) return loaded;
    desk_.emplace(desk);
    thread_alive_ = true;
  }
  auto reply = std::make_shared<StartReply>();
  try {
    std::thread(&GlobalExpander::run_monitor, this, reply).detach();
  } catch (const std::system_error& error) {
    std::lock_guard lock(thread_mutex_);
    thread_alive_ = false;
    return std::unexpected(fmt::format("Failed to spawn expander thread: {}", error.what()));
  }
  std::unique_lock lock(reply->mutex);
  if (!reply->answered.wait_for(lock, desk.start_timeout, [&] { return reply->result.has_value(); })) {
    reply->abandoned = true;
    kLog.warn("[GlobalExpander] The input monitor did not start in time; it is stopped if it comes up later");
    return std::unexpected(std::string(kStartTimedOut));
  }
  return *reply->result;
}

void GlobalExpander::run_monitor(std::shared_ptr<StartReply> reply) {
  auto& monitor = desk_->monitor;
  auto opened = monitor.open(notices());
  bool abandoned = false;
  {
    std::lock_guard lock(reply->mutex);
    abandoned = reply->abandoned;
    if (!opened) {
      kLog.error("[GlobalExpander] Failed to start the input monitor: {}", opened.error());
      reply->result = std::unexpected(std::string(kCouldNotStart));
    } else if (!abandoned) {
      running_.store(true);
      kLog.info("[GlobalExpander] Input monitor started");
      reply->result.emplace();
    }
    reply->answered.notify_all();
  }
  if (opened && abandoned) {
    monitor.stop();
    monitor.run();
    kLog.info("[GlobalExpander] Input monitor came up after the start gave up; stopped it");
  } else if (opened) {
    monitor.run();
    running_.store(false);
    kLog.info("[GlobalExpander] Input monitor thread exited");
  }
  std::lock_guard lock(thread_mutex_);
  thread_alive_ = false;
  thread_ended_.notify_all();
}

void GlobalExpander::stop() {
  if (!running_.load()) return;
  desk_->monitor.stop();
  kLog.info("[GlobalExpander] Input monitor stop requested");
  clear_typed();
}

std::expected<void, std::string> GlobalExpander::refresh(const DatabaseSlot& db_slot) {
  if (!running_.load()) return {};
  auto db = db_slot->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  return reload_triggers(**db);
}

std::expected<void, std::string> GlobalExpander::reload_triggers(database::Database& db) {
  auto snippets = database::list_expander_snippets(db);
  if (!snippets) return std::unexpected(fmt::format("Failed to load snippets: {}", snippets.error().display()));
  auto active = active_triggers_of(*snippets);
  const auto count = active.size();
  *triggers_.lock() = std::move(active);
  kLog.info("[GlobalExpander] Loaded {} active triggers", count);
  return {};
}

platform::InputNotices GlobalExpander::notices() {
  return platform::InputNotices{
      .key_down = [this](const platform::MonitoredKeyDown& key) { on_key_down(key); },
      .mouse_down =
          [this] {
            if (!injecting_.load()) clear_typed();
          },
      .interrupted = [this] { on_interrupted(); },
      .focus_changed =
          [this] {
            if (!injecting_.load()) clear_typed();
          },
  };
}

// Handled even while an expansion injects: left alone, the watch would stay dead while the
// expander reports itself running.
void GlobalExpander::on_interrupted() {
  desk_->monitor.resume();
  const auto count = ++interruptions_;
  if (count > 2 && !hint_logged_.exchange(true)) {
    kLog.warn(
        "[GlobalExpander] The keyboard watch was interrupted {} times without receiving keystrokes. The desktop "
        "is likely not passing key events to Ferrowhistle.",
        count);
  }
}

void GlobalExpander::on_key_down(const platform::MonitoredKeyDown& key) {
  // Our own Backspaces and paste, and whatever the user types meanwhile.
  if (injecting_.load()) return;
  interruptions_.store(0);
  if (key.modifiers.control || key.modifiers.alt || key.modifiers.command || clears_typing(key.key)) {
    clear_typed();
    return;
  }
  if (key.text.empty()) return;
  const auto first = utf8::decode(key.text, 0);
  if (!first.valid) return;
  std::u32string typed;
  {
    auto buffer = typed_.lock();
    buffer->push(first.scalar);
    typed = buffer->chars();
  }
  std::optional<TriggerMatch> match;
  {
    auto triggers = triggers_.lock();
    match = match_trigger(typed, *triggers);
  }
  // One expansion at a time: a match while one injects is dropped.
  if (!match || injecting_.exchange(true)) return;
  clear_typed();
  // The expansion keeps its own copy of the facilities: a later start replaces desk_ while an
  // expansion of the earlier run may still be sending keys.
  desk_->spawn([this, desk = *desk_, match = std::move(*match)] { expand(desk, match); });
}

void GlobalExpander::expand(const ExpanderDesk& desk, const TriggerMatch& match) {
  desk.clock.sleep_for(30ms);
  // Placeholders first: the clipboard is read here, with no lock held.
  const std::string text = expansion_text(match, {.clipboard = &desk.clipboard});
  auto lease = desk.paste_lock.lock_blocking();
  const paste::ClipboardAccess access{desk.clipboard, desk.clock, desk.clipboard_state};
  const paste::Keyboard keyboard{desk.keys, desk.clock};
  // Backspace and the paste key with a modifier the user holds are other keys.
  if (const auto held = paste::modifiers_held_past(keyboard, paste::kModifierLetGo)) {
    kLog.warn("[GlobalExpander] {} held down; trigger left as typed", paste::held_keys_were(*held));
  } else if (const auto ticket = paste::save_clipboard_and_write(access, text, paste::WhenNotKept::Refuse);
             !ticket.ok && ticket.clipboard_loss) {
    kLog.warn("[GlobalExpander] Trigger left as typed: {}", *ticket.clipboard_loss);
  } else if (!ticket.ok) {
    kLog.error("[GlobalExpander] Could not put the expansion on the clipboard; trigger left as typed");
  } else {
    for (std::uint64_t i = 0; i < match.delete_count; ++i) {
      desk.keys.press(Key::Backspace, {});
      desk.clock.sleep_for(8ms);
    }
    desk.clock.sleep_for(30ms);
    constexpr platform::KeyModifiers kCommand{.command = true, .shift = false};
    desk.keys.press(Key::V, kCommand);
    desk.clock.sleep_for(150ms);
    const std::int64_t now = desk.clipboard.change_count();
    if (ticket.count_after_write < 0 || now != ticket.count_after_write) {
      kLog.info("[GlobalExpander] Clipboard changed during expansion; not restoring");
    }
    // Also when it changed: the record then forgets the saved clipboard instead of restoring it.
    paste::restore_clipboard_after_paste(access, ticket.number, ticket.count_after_write);
  }
  lease.reset();
  injecting_.store(false);
}

}  // namespace ferrowhistle::global_expander

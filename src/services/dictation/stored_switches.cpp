/*
 * Keeps a switch's live value and its stored text in step. A choice changes the shared atomic
 * under the mutex, then queues a write; the opening of the library either writes out a choice
 * already made or loads the stored one. Three flags record which of these happened, and `state()`
 * answers from them.
 */
#include "services/dictation/stored_switches.h"

#include "core/log.h"
#include "core/task_runtime.h"
#include "services/database/meta.h"

namespace ferrowhistle::dictation {
namespace {

constexpr log::Logger kLog{"ferrowhistle::dictation::stored_switches"};

constexpr std::string_view kOn = "true";
constexpr std::string_view kOff = "false";

// A write the library refuses leaves the choice in force for this run, and is logged.
void write_switch(database::Database& db, std::string_view key, bool on) {
  if (auto written = database::set_meta_value(db, key, on ? kOn : kOff); !written) {
    kLog.warn("Failed to keep the setting {}: {}", key, written.error().display());
  }
}

}  // namespace

void StoredSwitch::set(bool on) {
  {
    const std::lock_guard lock(mutex_);
    value_.store(on, std::memory_order_release);
    chosen_since_start_ = true;
  }
  // Queued after the mutex is released, so the caller does not hold it while the write waits for
  // the database.
  runtime_.spawn_blocking([this] { keep(); });
}

bool StoredSwitch::flip() {
  bool on = false;
  {
    // Reading and inverting under one lock keeps two flips at once from both starting at the same
    // position: from off, they give on and then off.
    const std::lock_guard lock(mutex_);
    on = !value_.load(std::memory_order_acquire);
    value_.store(on, std::memory_order_release);
    chosen_since_start_ = true;
  }
  runtime_.spawn_blocking([this] { keep(); });
  return on;
}

SwitchState StoredSwitch::state() {
  const std::lock_guard lock(mutex_);
  const bool on = value_.load(std::memory_order_acquire);
  // A value loaded from the library counts as chosen too, even if no page has set it in this run.
  if (chosen_since_start_ || stored_) return {SwitchKnown::Chosen, on};
  return {library_read_ ? SwitchKnown::NeverChosen : SwitchKnown::NotYetRead, on};
}

void StoredSwitch::keep() {
  auto open = db_->lock();
  // A library still closed gets the choice when it opens.
  if (!*open) return;
  // Loaded under the database lock: after a quick on and off, a first write that runs late already
  // stores "false".
  write_switch(**open, key_, value_.load(std::memory_order_acquire));
}

void StoredSwitch::library_opened(database::Database& db) {
  const std::lock_guard lock(mutex_);
  library_read_ = true;
  if (chosen_since_start_) {
    write_switch(db, key_, value_.load(std::memory_order_acquire));
    return;
  }
  auto stored = database::get_meta_value(db, key_);
  if (!stored) {
    kLog.warn("Failed to read the setting {}: {}; it stays {}", key_, stored.error().display(),
              value_.load() ? kOn : kOff);
    return;
  }
  // No stored value: the default stays and `stored_` remains false, so `state()` answers
  // NeverChosen.
  if (!*stored) return;
  // Only the exact texts "true" and "false" count; "1" or "True" leaves the value as it is.
  if (**stored != kOn && **stored != kOff) {
    kLog.warn("The stored setting {} is unreadable; it stays {}", key_, value_.load() ? kOn : kOff);
    return;
  }
  value_.store(**stored == kOn, std::memory_order_release);
  stored_ = true;
  kLog.info("Setting {} as stored: {}", key_, **stored);
}

}  // namespace ferrowhistle::dictation

#pragma once
// The switches the pages set that a take decides on by itself: whether its text is pasted, and
// whether its clean-up writes legal citations. The core keeps them in its own key/value store and
// reads them when the library opens, so that a press made before any page has loaded runs with
// the user's choice rather than a default.
#include <atomic>
#include <mutex>
#include <string_view>

#include "services/app_state/app_state.h"

namespace ferrowhistle {
class TaskRuntime;
}  // namespace ferrowhistle
namespace ferrowhistle::database {
class Database;
}  // namespace ferrowhistle::database

namespace ferrowhistle::dictation {

inline constexpr std::string_view kAutoPasteKey = "auto_paste_enabled";
inline constexpr std::string_view kLegalCitationsKey = "legal_citations";

// How much the core knows of a switch the user sets: nothing until the library was read; then
// either the user's choice (stored, or made since the start) or that none was ever made.
enum class SwitchKnown { NotYetRead, NeverChosen, Chosen };
struct SwitchState {
  SwitchKnown known;
  bool on;
};

// One switch: `value` is what every take reads; the store holds it for the next start.
class StoredSwitch {
 public:
  StoredSwitch(std::string_view key, std::atomic<bool>& value, DatabaseSlot db, TaskRuntime& runtime)
      : key_(key), value_(value), db_(std::move(db)), runtime_(runtime) {}

  // A page's choice: in force at once, and written to the store on the blocking pool. Each write
  // takes the switch as it stands then, so an earlier write that runs late never undoes a later
  // choice.
  void set(bool on);
  // The other position, as a choice; gives the new one.
  bool flip();
  SwitchState state();
  // The library opened: a choice made since the start (while it was closed) is written into it;
  // otherwise the stored value, when there is one, replaces the default.
  void library_opened(database::Database& db);

 private:
  void keep();

  std::string_view key_;
  std::atomic<bool>& value_;
  DatabaseSlot db_;
  TaskRuntime& runtime_;
  // A page's choice and the library's opening never interleave.
  std::mutex mutex_;
  bool chosen_since_start_ = false;
  bool library_read_ = false;
  bool stored_ = false;
};

struct StoredSwitches {
  StoredSwitch auto_paste;
  StoredSwitch legal_citations;

  void library_opened(database::Database& db) {
    auto_paste.library_opened(db);
    legal_citations.library_opened(db);
  }
};

}  // namespace ferrowhistle::dictation

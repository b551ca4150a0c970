#pragma once
// What the global expander matches: the characters typed since the last interruption, the enabled
// shortcuts' triggers, and the rule that a trigger counts only as a whole word just ended by a
// word delimiter. The typed characters stay in memory and are never logged (they may be a
// password).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/database/records.h"
#include "services/expander/placeholders.h"

namespace ferrowhistle::global_expander {

struct ActiveTrigger {
  std::string trigger;
  std::string expansion;  // placeholders not yet filled
  bool case_sensitive = true;
};

struct TriggerMatch {
  std::uint64_t delete_count = 0;  // the trigger's characters and the delimiter
  std::string expansion;           // as stored
  std::string delimiter;           // a carriage return or line feed is one line feed
  bool operator==(const TriggerMatch&) const = default;
};

// Tab, line feed, carriage return, space and ! ) , . : ; ? ] }
bool is_word_delimiter(char32_t c);

// The enabled shortcuts, in stored order.
std::vector<ActiveTrigger> active_triggers_of(const std::vector<database::ExpanderSnippet>& snippets);

// At most 128 characters: when full, only the latest 64 are kept before the next one goes in.
class TypedBuffer {
 public:
  void push(char32_t c);
  void clear() { chars_.clear(); }
  const std::u32string& chars() const { return chars_; }

 private:
  std::u32string chars_;
};

// The first trigger (in list order) that the buffer ends with, followed by a delimiter, and that
// starts the buffer or follows white space or a delimiter.
std::optional<TriggerMatch> match_trigger(const std::u32string& typed, const std::vector<ActiveTrigger>& triggers);

// The expansion with its placeholders filled, then the delimiter. May read the clipboard: never
// call it while input is being delivered or a lock is held.
std::string expansion_text(const TriggerMatch& match, const expander::PlaceholderSources& sources);

}  // namespace ferrowhistle::global_expander

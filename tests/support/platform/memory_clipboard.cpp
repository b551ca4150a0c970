/*
 * Holds one list of items that both the test and the program under test replace and read, with one
 * mutex over all of it. Each replacement raises the change count and settles who owns the content:
 * a copy by the test marks it as another program's, a write or restore as this program's own. That
 * ownership decides whether a read must first wait for the owner on the test's clock. The wait
 * runs without the lock, so a read looks at the content as it stands afterwards.
 */
#include "support/platform/memory_clipboard.h"

#include "platform/clipboard_snapshot.h"

namespace ferrowhistle::platform {

std::int64_t MemoryClipboard::change_count() {
  std::lock_guard lock(mutex_);
  return available_ ? count_ : -1;
}

// The caller must already hold the mutex; locking it again here would block. The count rises even
// when the new items equal the old ones.
void MemoryClipboard::replace(std::vector<ClipboardItem> items) {
  items_ = std::move(items);
  ++count_;
}

// A private write puts the text and the marker into the same item as two entries. A refused write
// changes neither the items, the count nor the owner.
bool MemoryClipboard::write_text(std::string_view text, bool private_write) {
  std::lock_guard lock(mutex_);
  if (!available_ || refuses_writes_) return false;
  ClipboardItem item{{std::string(kPlainTextType), std::string(text)}};
  if (private_write) item.push_back({std::string(kPrivateMarkerType), std::string(kPrivateMarkerValue)});
  replace({std::move(item)});
  ++writes_;
  owned_by_another_ = false;
  return true;
}

// With a delay of 200 ms and a patience of 500 ms this sleeps 200 ms and succeeds; with a delay of
// 800 ms it sleeps 500 ms and fails. With no delay value it sleeps the full patience and fails.
// Without a clock, or for this program's own content, it returns at once.
bool MemoryClipboard::owner_answers_within(std::chrono::milliseconds patience) {
  Clock* clock = nullptr;
  std::optional<std::chrono::milliseconds> delay;
  {
    std::lock_guard lock(mutex_);
    if (!owned_by_another_ || owner_clock_ == nullptr) return true;
    clock = owner_clock_;
    delay = owner_delay_;
  }
  const bool answers = delay && *delay <= patience;
  // The clock is used through a plain pointer after the lock is released, so it must outlive the
  // waits made on it.
  clock->sleep_for(answers ? *delay : patience);
  return answers;
}

std::optional<ClipboardSnapshot> MemoryClipboard::snapshot(std::chrono::milliseconds patience) {
  {
    std::lock_guard lock(mutex_);
    ++snapshots_;
  }
  // The attempt is already counted here, so snapshots that time out or find no clipboard count
  // too.
  if (!owner_answers_within(patience)) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (!available_) return std::nullopt;
  // An empty clipboard gives an empty snapshot, which a caller can tell from the missing result of
  // a failed read.
  if (items_.empty()) return ClipboardSnapshot{};
  // The desktop clipboard holds one item; an entry with no data is a type its owner hands over
  // empty.
  const ClipboardItem& item = items_.front();
  std::vector<std::string> listed;
  for (const ClipboardEntry& entry : item) listed.push_back(entry.type);
  // The reader works while the mutex is held, since it refers to the item in place. Data that
  // exactly fills the room is given; with a room of 8, an entry of 9 bytes gives nothing.
  return read_snapshot(listed, [this, &item](const std::string& type, std::size_t room) -> std::optional<std::string> {
    if (type == unreadable_type_) return std::nullopt;
    for (const ClipboardEntry& entry : item) {
      if (entry.type == type) return entry.data.size() > room ? std::nullopt : std::optional(entry.data);
    }
    return std::string();
  });
}

bool MemoryClipboard::restore(const std::vector<ClipboardItem>& items) {
  std::lock_guard lock(mutex_);
  if (!available_ || refuses_writes_) return false;
  replace(items);
  ++writes_;
  owned_by_another_ = false;
  return true;
}

std::expected<std::string, std::string> MemoryClipboard::read_text(std::chrono::milliseconds timeout) {
  if (!owner_answers_within(timeout)) return std::unexpected(std::string("The clipboard did not answer in time."));
  std::lock_guard lock(mutex_);
  ++reads_;
  // A set read error comes before the check for a missing clipboard, so it shows even when there
  // is none.
  if (read_error_) return std::unexpected(*read_error_);
  if (!available_) return std::unexpected(std::string("There is no clipboard."));
  for (const ClipboardItem& item : items_) {
    for (const ClipboardEntry& entry : item) {
      // As on X11, where the reader gives up on an owner that never sends and gets nothing.
      if (entry.type == kPlainTextType) return entry.type == unreadable_type_ ? std::string() : entry.data;
    }
  }
  return std::unexpected(std::string("The clipboard holds no text."));
}

void MemoryClipboard::copy(std::vector<ClipboardItem> items) {
  std::lock_guard lock(mutex_);
  replace(std::move(items));
  owned_by_another_ = true;
}

void MemoryClipboard::copy_text(std::string_view text) { copy({{{std::string(kPlainTextType), std::string(text)}}}); }

void MemoryClipboard::set_available(bool available) {
  std::lock_guard lock(mutex_);
  available_ = available;
}

bool MemoryClipboard::reaches_unfocused_writes() {
  std::lock_guard lock(mutex_);
  return available_ && reaches_unfocused_;
}

void MemoryClipboard::set_reaches_unfocused_writes(bool reaches) {
  std::lock_guard lock(mutex_);
  reaches_unfocused_ = reaches;
}

void MemoryClipboard::set_refuses_writes(bool refuses) {
  std::lock_guard lock(mutex_);
  refuses_writes_ = refuses;
}

void MemoryClipboard::set_unreadable_type(std::string type) {
  std::lock_guard lock(mutex_);
  unreadable_type_ = std::move(type);
}

void MemoryClipboard::set_owner_delay(Clock& clock, std::optional<std::chrono::milliseconds> delay) {
  std::lock_guard lock(mutex_);
  owner_clock_ = &clock;
  owner_delay_ = delay;
}

void MemoryClipboard::set_read_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  read_error_ = std::move(error);
}

std::vector<ClipboardItem> MemoryClipboard::items() {
  std::lock_guard lock(mutex_);
  return items_;
}

std::optional<std::string> MemoryClipboard::text() {
  std::lock_guard lock(mutex_);
  if (items_.empty()) return std::nullopt;
  for (const ClipboardEntry& entry : items_.front()) {
    if (entry.type == kPlainTextType) return entry.data;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> MemoryClipboard::text_handovers() {
  std::lock_guard lock(mutex_);
  // Turning the counting off hides the number but does not stop it: handovers made meanwhile
  // appear once it is on again.
  return counts_handovers_ ? std::optional(handovers_) : std::nullopt;
}

std::optional<std::string> MemoryClipboard::hand_over_text() {
  // The text must be fetched before the lock is taken, because that call locks the same mutex.
  // When there is no text, nothing is counted.
  auto handed = text();
  std::lock_guard lock(mutex_);
  if (handed) ++handovers_;
  return handed;
}

void MemoryClipboard::set_counts_handovers(bool counts) {
  std::lock_guard lock(mutex_);
  counts_handovers_ = counts;
}

bool MemoryClipboard::holds_private_marker() {
  std::lock_guard lock(mutex_);
  for (const ClipboardItem& item : items_) {
    for (const ClipboardEntry& entry : item) {
      // Both type and value must match, in whichever item the entry sits; a marker type with other
      // data does not count.
      if (entry.type == kPrivateMarkerType && entry.data == kPrivateMarkerValue) return true;
    }
  }
  return false;
}

int MemoryClipboard::writes() {
  std::lock_guard lock(mutex_);
  return writes_;
}

int MemoryClipboard::reads() {
  std::lock_guard lock(mutex_);
  return reads_;
}

int MemoryClipboard::snapshots() {
  std::lock_guard lock(mutex_);
  return snapshots_;
}

}  // namespace ferrowhistle::platform

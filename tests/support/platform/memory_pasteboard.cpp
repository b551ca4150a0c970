/*
 * Plays the clipboard as a list of items, each made of typed entries. Writing, restoring, taking a
 * snapshot and reading obey the switches for availability, refused writes and read errors, while
 * copy() and copy_text() change the contents whatever the switches say. Every change swaps the
 * whole list through replace(), which also raises the change count.
 */
#include "support/platform/memory_pasteboard.h"

namespace ferrowhistle::platform {

// -1 stands for no clipboard; the real count is kept and comes back once it is available again.
std::int64_t MemoryPasteboard::change_count() {
  std::lock_guard lock(mutex_);
  return available_ ? count_ : -1;
}

// Takes no lock itself: the caller must hold mutex_, so that contents and count change together.
void MemoryPasteboard::replace(std::vector<PasteboardItem> items) {
  items_ = std::move(items);
  ++count_;
}

bool MemoryPasteboard::write_text(std::string_view text, bool private_write) {
  std::lock_guard lock(mutex_);
  if (!available_ || refuses_writes_) return false;
  PasteboardItem item{{std::string(kPlainTextType), std::string(text)}};
  // The marker joins the text's own item, so one replace() puts both in place and the count rises
  // by one.
  if (private_write) item.push_back({std::string(kPrivateMarkerType), std::string(kPrivateMarkerValue)});
  replace({std::move(item)});
  ++writes_;
  return true;
}

std::optional<PasteboardSnapshot> MemoryPasteboard::snapshot() {
  std::lock_guard lock(mutex_);
  if (!available_) return std::nullopt;
  PasteboardSnapshot snapshot;
  for (const PasteboardItem& item : items_) {
    PasteboardItem kept;
    for (const PasteboardEntry& entry : item) {
      if (entry.type == unreadable_type_) {
        // The skipped entry leaves a mark, so the caller can tell that restoring this snapshot
        // would lose something.
        snapshot.incomplete = true;
        continue;
      }
      kept.push_back(entry);
    }
    // An item left with no entries is dropped instead of being kept empty.
    if (!kept.empty()) snapshot.items.push_back(std::move(kept));
  }
  return snapshot;
}

// Restoring is a change like a write: with the count at 5, write_text() and then restore() leave
// it at 7, not back at 5.
bool MemoryPasteboard::restore(const std::vector<PasteboardItem>& items) {
  std::lock_guard lock(mutex_);
  if (!available_ || refuses_writes_) return false;
  replace(items);
  ++writes_;
  return true;
}

std::expected<std::string, std::string> MemoryPasteboard::read_text(std::chrono::milliseconds) {
  std::lock_guard lock(mutex_);
  // Counted first, so failed reads show in reads() too. A set read error wins over a missing
  // clipboard.
  ++reads_;
  if (read_error_) return std::unexpected(*read_error_);
  if (!available_) return std::unexpected(std::string("There is no clipboard."));
  for (const PasteboardItem& item : items_) {
    for (const PasteboardEntry& entry : item) {
      if (entry.type == kPlainTextType) return entry.data;
    }
  }
  return std::unexpected(std::string("The clipboard holds no text."));
}

void MemoryPasteboard::copy(std::vector<PasteboardItem> items) {
  std::lock_guard lock(mutex_);
  replace(std::move(items));
}

void MemoryPasteboard::copy_text(std::string_view text) { copy({{{std::string(kPlainTextType), std::string(text)}}}); }

void MemoryPasteboard::set_available(bool available) {
  std::lock_guard lock(mutex_);
  available_ = available;
}

void MemoryPasteboard::set_refuses_writes(bool refuses) {
  std::lock_guard lock(mutex_);
  refuses_writes_ = refuses;
}

void MemoryPasteboard::set_unreadable_type(std::string type) {
  std::lock_guard lock(mutex_);
  unreadable_type_ = std::move(type);
}

void MemoryPasteboard::set_read_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  read_error_ = std::move(error);
}

std::vector<PasteboardItem> MemoryPasteboard::items() {
  std::lock_guard lock(mutex_);
  return items_;
}

// Looks in the first item only, while read_text() searches all of them; the switches and the read
// count play no part.
std::optional<std::string> MemoryPasteboard::text() {
  std::lock_guard lock(mutex_);
  if (items_.empty()) return std::nullopt;
  for (const PasteboardEntry& entry : items_.front()) {
    if (entry.type == kPlainTextType) return entry.data;
  }
  return std::nullopt;
}

bool MemoryPasteboard::holds_private_marker() {
  std::lock_guard lock(mutex_);
  for (const PasteboardItem& item : items_) {
    for (const PasteboardEntry& entry : item) {
      if (entry.type == kPrivateMarkerType && entry.data == kPrivateMarkerValue) return true;
    }
  }
  return false;
}

int MemoryPasteboard::writes() {
  std::lock_guard lock(mutex_);
  return writes_;
}

int MemoryPasteboard::reads() {
  std::lock_guard lock(mutex_);
  return reads_;
}

}  // namespace ferrowhistle::platform

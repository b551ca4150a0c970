#pragma once
// A clipboard for tests: one item list and a change count; the test plays the user copying and
// can make the clipboard missing, refusing, partly unreadable or slow to give its text. Snapshots
// read what the real clipboards read; a type copied with no data is one its owner hands over empty.
#include <mutex>

#include "core/clock.h"
#include "platform/clipboard.h"

namespace ferrowhistle::platform {

class MemoryClipboard final : public Clipboard {
 public:
  std::int64_t change_count() override;
  bool write_text(std::string_view text, bool private_write) override;
  std::optional<ClipboardSnapshot> snapshot(std::chrono::milliseconds patience) override;
  bool restore(const std::vector<ClipboardItem>& items) override;
  std::expected<std::string, std::string> read_text(std::chrono::milliseconds timeout) override;
  bool reaches_unfocused_writes() override;
  std::optional<std::uint64_t> text_handovers() override;

  // Another program pastes: the plain text of the first item, counted as a handover.
  std::optional<std::string> hand_over_text();
  // A clipboard that cannot tell whether anyone took its text.
  void set_counts_handovers(bool counts);

  // The user (or another program) puts something on the clipboard.
  void copy(std::vector<ClipboardItem> items);
  void copy_text(std::string_view text);
  // No clipboard at all: count -1, every write refused, no snapshot.
  void set_available(bool available);
  void set_refuses_writes(bool refuses);
  // A Wayland clipboard without a way round the focus: what this program writes reaches no one.
  void set_reaches_unfocused_writes(bool reaches);
  // Its owner never hands over this type's data.
  void set_unreadable_type(std::string type);
  void set_read_error(std::optional<std::string> error);
  // The program that put the content there (not this one) hands it over only `delay` after it is
  // asked, on `clock`; nothing: it never answers.
  void set_owner_delay(Clock& clock, std::optional<std::chrono::milliseconds> delay);

  std::vector<ClipboardItem> items();
  // The plain text of the first item, if any.
  std::optional<std::string> text();
  bool holds_private_marker();
  int writes();
  // How often read_text was called.
  int reads();
  // How often the whole clipboard was read for a snapshot.
  int snapshots();

 private:
  void replace(std::vector<ClipboardItem> items);
  // Waits for the owner as a reader with `patience` does; false when it did not answer in time.
  bool owner_answers_within(std::chrono::milliseconds patience);

  std::mutex mutex_;
  std::vector<ClipboardItem> items_;
  std::int64_t count_ = 0;
  bool available_ = true;
  bool refuses_writes_ = false;
  bool reaches_unfocused_ = true;
  std::optional<std::string> unreadable_type_;
  std::optional<std::string> read_error_;
  int writes_ = 0;
  int reads_ = 0;
  int snapshots_ = 0;
  std::uint64_t handovers_ = 0;
  bool counts_handovers_ = true;
  bool owned_by_another_ = true;
  Clock* owner_clock_ = nullptr;
  std::optional<std::chrono::milliseconds> owner_delay_;
};

}  // namespace ferrowhistle::platform

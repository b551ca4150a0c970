#pragma once
// The desktop's clipboard as the paste needs it: a change count, a snapshot of everything on it,
// putting a snapshot back, writing text (plainly or privately) and reading plain text.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::platform {

// One type of one clipboard item and its bytes.
struct ClipboardEntry {
  std::string type;
  std::string data;  // raw bytes
  bool operator==(const ClipboardEntry&) const = default;
};
using ClipboardItem = std::vector<ClipboardEntry>;

struct ClipboardSnapshot {
  std::vector<ClipboardItem> items;  // in clipboard order
  // Types listed whose data is not in `items`: not handed over in time, or too large to keep. A
  // type its owner hands over empty is in neither: there is nothing of it to keep.
  std::vector<std::string> not_kept;
  bool operator==(const ClipboardSnapshot&) const = default;
};

// The type under which text is written and read.
inline constexpr std::string_view kPlainTextType = "text/plain";
// Clipboard managers on X11 leave out of their history whatever carries this type with this value.
inline constexpr std::string_view kPrivateMarkerType = "x-kde-passwordManagerHint";
inline constexpr std::string_view kPrivateMarkerValue = "secret";

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Counts every change of the clipboard's content, ours included; -1 when there is no clipboard.
  virtual std::int64_t change_count() = 0;
  // Replaces the content with the text; a private write also carries the private marker.
  virtual bool write_text(std::string_view text, bool private_write) = 0;
  // What is on the clipboard as read_snapshot (clipboard_snapshot.h) reads it, within `patience`:
  // what the owner did not hand over in time is named as not kept. Nothing when there is no
  // clipboard or its owner did not answer at all.
  virtual std::optional<ClipboardSnapshot> snapshot(std::chrono::milliseconds patience) = 0;
  // Replaces the content with the items, their types written back exactly as saved (a picture may
  // be offered under more types, as the toolkit makes them).
  virtual bool restore(const std::vector<ClipboardItem>& items) = 0;
  // The plain text on the clipboard; the error is a sentence. Gives up after `timeout` when the
  // clipboard's owner does not answer.
  virtual std::expected<std::string, std::string> read_text(std::chrono::milliseconds timeout) = 0;
  // Whether a program that pastes gets what this one writes, though this one has no focus: a
  // Wayland compositor gives the clipboard only to the focused program unless it offers a way round.
  virtual bool reaches_unfocused_writes() { return true; }
  // How many times another program has taken the text of what this program put on the clipboard
  // (a paste reading it); nothing where the clipboard cannot tell.
  virtual std::optional<std::uint64_t> text_handovers() { return std::nullopt; }
};

}  // namespace ferrowhistle::platform

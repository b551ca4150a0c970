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
  bool incomplete = false;           // some type's data could not be read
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
  // Everything on the clipboard, each type read from its owner within `patience`: what the owner
  // did not hand over in time makes the snapshot incomplete. Nothing when there is no clipboard or
  // its owner did not answer at all.
  virtual std::optional<ClipboardSnapshot> snapshot(std::chrono::milliseconds patience) = 0;
  // Replaces the content with the items, their types written back exactly as saved.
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

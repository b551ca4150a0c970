#pragma once
// Another program's X11 clipboard, read on a connection of this reader's own, on the calling
// thread: no window of the program waits for it. Every exchange has a deadline, and a type is
// never taken past a byte bound: a property too large is never fetched, and a transfer in pieces
// (INCR) is dropped as soon as its announced size or the pieces so far pass the bound.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ferrowhistle::platform {

class X11SelectionReader {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  // Nothing when no X display can be reached (the named one, else $DISPLAY).
  static std::unique_ptr<X11SelectionReader> open(const char* display_name = nullptr);
  ~X11SelectionReader();
  X11SelectionReader(const X11SelectionReader&) = delete;
  X11SelectionReader& operator=(const X11SelectionReader&) = delete;

  // The window that owns the clipboard, 0 for none; nothing when the server did not answer in time.
  std::optional<std::uint32_t> owner(Deadline deadline);
  // The types the clipboard's owner lists (the protocol's own targets among them); nothing when it
  // did not answer in time, or refused.
  std::optional<std::vector<std::string>> types(Deadline deadline);
  // One type's data: empty when the owner refused it or handed over nothing; nothing when it did
  // not hand it over in time, or it would pass `most` bytes.
  std::optional<std::string> read(const std::string& type, Deadline deadline, std::size_t most);

  struct Connection;

 private:
  explicit X11SelectionReader(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace ferrowhistle::platform

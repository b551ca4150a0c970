/*
 * Moves clipboard bytes through a descriptor with waits bounded by a deadline, and builds the item
 * a text is offered as. Both transfer functions poll with the time still left, worked out afresh
 * before each wait. Both own the descriptor they are given and close it whether the transfer
 * succeeds or not.
 */
#include "platform/linux/clipboard_transfer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace ferrowhistle::platform {
namespace {

// A deadline already past gives 0, so poll checks once and returns; a negative timeout would make
// it wait without end.
int milliseconds_left(std::chrono::steady_clock::time_point deadline) {
  return static_cast<int>(std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count()));
}

}  // namespace

ClipboardItem text_item(std::string_view text, bool private_write) {
  ClipboardItem item;
  for (const std::string_view type : kTextTypes) item.push_back({std::string(type), std::string(text)});
  if (private_write) item.push_back({std::string(kPrivateMarkerType), std::string(kPrivateMarkerValue)});
  return item;
}

bool is_text_type(std::string_view type) {
  return type.starts_with("text/") || type == "UTF8_STRING" || type == "STRING" || type == "TEXT";
}

// Non-blocking mode makes a full pipe answer EAGAIN, so the waiting happens in poll, where the
// deadline counts.
bool write_then_close(int fd, std::string_view data, std::chrono::steady_clock::time_point deadline) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    pollfd out{fd, POLLOUT, 0};
    if (n < 0 && errno == EAGAIN && ::poll(&out, 1, milliseconds_left(deadline)) > 0) continue;
    break;
  }
  ::close(fd);
  return done == data.size();
}

std::optional<std::string> read_until_closed(int fd, std::chrono::steady_clock::time_point deadline, std::size_t most) {
  std::string data;
  char buffer[8192];
  std::optional<std::string> result;
  for (;;) {
    pollfd in{fd, POLLIN, 0};
    const int ready = ::poll(&in, 1, milliseconds_left(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) break;
    if (n == 0) {
      // Only end of file sets the result: an empty transfer gives an empty string, a broken one
      // gives nothing.
      result = std::move(data);
      break;
    }
    // Subtracting cannot wrap, as data never outgrows `most`: with a limit of 10 and 8 held, a
    // chunk of 3 exceeds the 2 left.
    if (static_cast<std::size_t>(n) > most - data.size()) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return result;
}

}  // namespace ferrowhistle::platform

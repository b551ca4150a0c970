#pragma once
// Clipboard data handed between programs through a pipe, each end with a deadline: a program that
// stops reading or writing holds up no thread of this one past it. And the types a text goes under.
#include <array>
#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clipboard.h"

namespace ferrowhistle::platform {

// The types a text is offered under, the preferred first: programs ask for the one they know.
inline constexpr std::array<std::string_view, 5> kTextTypes{"text/plain;charset=utf-8", "text/plain", "UTF8_STRING",
                                                            "STRING", "TEXT"};

// The types a program pastes text under.
bool is_text_type(std::string_view type);

// One clipboard item of text under every text type; a private one also carries the private marker.
ClipboardItem text_item(std::string_view text, bool private_write);

// Writes all of `data`, or as much as the reader takes before the deadline; closes the file.
// False when not all of it was taken.
bool write_then_close(int fd, std::string_view data, std::chrono::steady_clock::time_point deadline);
// Everything written until the writer closes its end; nothing when the deadline comes first, the
// read fails or more than `most` bytes come. Closes the file.
std::optional<std::string> read_until_closed(int fd, std::chrono::steady_clock::time_point deadline,
                                             std::size_t most = std::numeric_limits<std::size_t>::max());

}  // namespace ferrowhistle::platform

#pragma once
// What the program's entry and its capture process say to each other over their link, one message
// a packet: the entry asks the microphone to run or stop, the capture process says how its set-up
// went and when it did what it was asked. The sound itself goes over a pipe of its own in pieces,
// each a header (when it was read from the device, and how many samples follow) and mono 32-bit
// floats at the capture's rate: the stop's moment is kept exactly, whenever the piece arrives.
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::entry::capture_link {

enum class Kind : char {
  Opened = 'O',     // the device opened; the text says how long it took
  NotOpened = 'E',  // the device could not be opened; the text says why
  Run = 'P',        // start the device (setting it first, where that waits for the press)
  Stop = 'Z',       // stop it
  Done = 'R',       // the ask of the same number is done; a text says why it failed
  Lost = 'L',       // the device failed while it ran (pulled out, say): closed, opened again at the next start
};

// The clock a piece of sound is stamped with when read, and read against by the entry.
using Clock = std::chrono::steady_clock;

// The rate the capture records at, as the program's own capture does; the device converts.
inline constexpr std::uint32_t kRate = 48000;
// The largest message: a sentence of the sound library, cut where longer.
inline constexpr std::size_t kMostBytes = 1024;

// The header of a piece of sound; a piece is written in one go.
struct SoundHeader {
  std::int64_t read_ns = 0;  // on the monotonic clock, which both processes share
  std::uint32_t samples = 0;
};

struct Message {
  Kind kind = Kind::Done;
  std::uint32_t ask = 0;
  std::string text;
};

// False when the other end is gone (or the link broke).
inline bool send(int fd, Kind kind, std::uint32_t ask, std::string_view text = {}) {
  char packet[kMostBytes];
  packet[0] = static_cast<char>(kind);
  std::memcpy(packet + 1, &ask, sizeof ask);
  const std::size_t length = std::min(text.size(), sizeof packet - 1 - sizeof ask);
  std::memcpy(packet + 1 + sizeof ask, text.data(), length);
  return ::send(fd, packet, 1 + sizeof ask + length, MSG_NOSIGNAL) >= 0;
}

// The message of a packet received; none for one too short to be one.
inline std::optional<Message> read(const char* packet, std::size_t length) {
  Message message;
  if (length < 1 + sizeof message.ask) return std::nullopt;
  message.kind = static_cast<Kind>(packet[0]);
  std::memcpy(&message.ask, packet + 1, sizeof message.ask);
  message.text.assign(packet + 1 + sizeof message.ask, length - 1 - sizeof message.ask);
  return message;
}

}  // namespace ferrowhistle::entry::capture_link

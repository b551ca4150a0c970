#pragma once
// Text that goes into another program as keys: what keys may carry, and typing in rounds that the
// program's field takes in before more come, so that a long text is neither cut short nor lost,
// and the field as it stands once it has taken the last key.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "platform/focused_field.h"
#include "platform/synthetic_keys.h"

namespace ferrowhistle::paste {

// A line end ("\n", and "\r\n" as one) is Return and a tab is Tab; any other control character
// would be a key the field acts on (Escape, Backspace, Delete...), so it is left out and counted.
struct KeyText {
  std::string text;
  std::uint64_t left_out = 0;
};
KeyText text_for_keys(std::string_view text);

// "1 control character was left out", "3 control characters were left out".
std::string left_out_sentence(std::uint64_t count);

// Characters sent between two looks at the field.
inline constexpr std::size_t kCharsPerRound = 256;
// A field that has not grown for this long has taken all it will (a one-line field takes no
// Return, for example).
inline constexpr std::chrono::milliseconds kFieldSettle{1000};

// Waits until the focused field of `pid` holds `wanted` UTF-16 units, for as long as it keeps
// growing and at most kFieldSettle after it stopped: the program has taken what was sent. The field
// as it then stands; nothing when it cannot be read.
std::optional<platform::FocusedField> field_once_taken(platform::FocusedFieldReader& fields, Clock& clock,
                                                       std::int64_t pid, std::int64_t wanted);

struct TypingStopped {
  std::uint64_t typed = 0;  // characters the keys had taken before they failed
  std::uint64_t total = 0;
  std::string reason;  // the keys' own words
};

// Types `text` (fit for keys) in rounds. Where the focused field of `pid` can be read, each round
// waits until the field has grown by it (its character count, cheap to ask while keys go in), and
// the field as it stands once it has taken the last round is the answer (nothing where it cannot be
// read). Without a readable field only the keys' own pacing holds the rounds back.
std::expected<std::optional<platform::FocusedField>, TypingStopped> type_in_rounds(platform::SyntheticKeys& keys,
                                                                                   platform::FocusedFieldReader& fields,
                                                                                   Clock& clock,
                                                                                   std::optional<std::int64_t> pid,
                                                                                   std::string_view text);

// "Typing stopped after 1,234 of 100,000 characters: <reason>."
std::string typing_stopped_sentence(const TypingStopped& stopped);

}  // namespace ferrowhistle::paste

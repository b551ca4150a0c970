#include "services/paste/typing.h"

#include <fmt/format.h>

#include "core/log.h"
#include "util/number_text.h"
#include "util/unicode_class.h"
#include "util/utf16.h"
#include "util/utf8.h"

namespace ferrowhistle::paste {
namespace {

using namespace std::chrono_literals;

constexpr log::Logger kLog{"ferrowhistle::services::paste"};
// How often a field that is taking keys is looked at.
constexpr std::chrono::milliseconds kFieldPoll{10};

std::int64_t utf16_units(std::string_view text) { return static_cast<std::int64_t>(utf16::from_utf8(text).size()); }

// The characters at the start of `text` that make up `units` UTF-16 units (all of it at most).
std::uint64_t chars_in_units(std::string_view text, std::int64_t units) {
  std::uint64_t chars = 0;
  for (std::size_t pos = 0; pos < text.size() && units > 0; ++chars) {
    const utf8::CharAt ch = utf8::char_at(text, pos);
    pos = ch.end();
    units -= ch.ch > 0xFFFF ? 2 : 1;
  }
  return chars;
}

}  // namespace

std::optional<platform::FocusedField> field_once_taken(platform::FocusedFieldReader& fields, Clock& clock,
                                                       std::int64_t pid, std::int64_t wanted) {
  auto field = fields.read(pid);
  auto last_change = clock.steady_now();
  std::int64_t seen = field ? field->chars : -1;
  while (field && field->chars < wanted && clock.steady_now() - last_change < kFieldSettle) {
    clock.sleep_for(kFieldPoll);
    field = fields.read(pid);
    if (field && field->chars != seen) {
      seen = field->chars;
      last_change = clock.steady_now();
    }
  }
  return field;
}

KeyText text_for_keys(std::string_view text) {
  KeyText keys;
  keys.text.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::CharAt ch = utf8::char_at(text, pos);
    const std::string_view bytes = text.substr(pos, ch.end() - pos);
    pos = ch.end();
    if (ch.ch == U'\r' && pos < text.size() && text[pos] == '\n') continue;  // "\r\n" is one line end
    if (ch.ch != U'\n' && ch.ch != U'\t' && text::is_control(ch.ch)) {
      ++keys.left_out;
      continue;
    }
    keys.text.append(bytes);
  }
  return keys;
}

std::string left_out_sentence(std::uint64_t count) {
  return count == 1 ? std::string("1 control character was left out")
                    : fmt::format("{} control characters were left out", text::group_thousands(count));
}

std::expected<std::optional<platform::FocusedField>, TypingStopped> type_in_rounds(platform::SyntheticKeys& keys,
                                                                                   platform::FocusedFieldReader& fields,
                                                                                   Clock& clock,
                                                                                   std::optional<std::int64_t> pid,
                                                                                   std::string_view text) {
  const std::uint64_t total = utf8::scalar_count(text);
  std::optional<platform::FocusedField> field;
  if (pid) field = fields.read(*pid);
  // The length the field should reach once it has taken what was sent so far.
  const std::int64_t start = field ? field->chars : 0;
  std::int64_t wanted = start;
  std::uint64_t typed = 0;
  for (std::string_view rest = text; !rest.empty();) {
    const std::string_view round = rest.substr(0, utf8::prefix_bytes(rest, kCharsPerRound));
    if (auto sent = keys.type_unicode(round); !sent) {
      // What the field shows is what arrived; without a field, the rounds the keys took.
      const auto now = field ? fields.read(*pid) : std::nullopt;
      if (now && now->chars >= start) typed = chars_in_units(text, now->chars - start);
      return std::unexpected(TypingStopped{typed, total, sent.error()});
    }
    typed += utf8::scalar_count(round);
    rest.remove_prefix(round.size());
    if (!field) continue;
    wanted += utf16_units(round);
    field = field_once_taken(fields, clock, *pid, wanted);
    if (!field) {
      kLog.info("typing: the field can no longer be read; going on at the keys' own pace");
    } else if (field->chars < wanted) {
      // The field took less than was sent (a one-line field takes no Return): it sets the pace.
      wanted = field->chars;
    }
  }
  return field;
}

std::string typing_stopped_sentence(const TypingStopped& stopped) {
  return fmt::format("Typing stopped after {} of {} characters: {}.", text::group_thousands(stopped.typed),
                     text::group_thousands(stopped.total), stopped.reason);
}

}  // namespace ferrowhistle::paste

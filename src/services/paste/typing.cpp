#include "services/paste/typing.h"

#include <fmt/format.h>

#include "core/log.h"
#include "util/number_text.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::paste {
namespace {

using namespace std::chrono_literals;

constexpr log::Logger kLog{"ferrowhistle::services::paste"};
// How often a field that is taking keys is looked at.
constexpr std::chrono::milliseconds kFieldPoll{10};

// How long a field that was read before may go unanswered before typing stops watching it: a
// program busy taking a long text answers late, and keys sent past it would flood it.
constexpr std::chrono::milliseconds kUnansweredLimit{30'000};

// Waits until the field of `pid` holds `wanted` characters, for as long as it keeps growing and at
// most kFieldSettle after it last grew; while it leaves the looks unanswered (a program busy taking
// keys answers late), up to kUnansweredLimit. Its count then; nothing when it stopped answering.
std::optional<std::int64_t> count_once_taken(platform::FocusedFieldReader& fields, Clock& clock, std::int64_t pid,
                                             std::int64_t wanted) {
  std::optional<std::int64_t> seen = fields.character_count(pid);
  bool answered = seen.has_value();
  auto last_change = clock.steady_now();
  while (!(seen && *seen >= wanted) &&
         clock.steady_now() - last_change < (answered ? kFieldSettle : kUnansweredLimit)) {
    clock.sleep_for(kFieldPoll);
    const auto count = fields.character_count(pid);
    answered = count.has_value();
    if (count && count != seen) {
      seen = count;
      last_change = clock.steady_now();
    }
  }
  return answered || (seen && *seen >= wanted) ? seen : std::nullopt;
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
  // The field's length at the start, in characters; nothing where it cannot be read, and then only
  // the keys' own pacing holds the rounds back.
  const std::optional<std::int64_t> start = pid ? fields.character_count(*pid) : std::nullopt;
  std::int64_t wanted = start.value_or(0);  // the length once the field has taken what was sent
  bool paced = start.has_value();
  std::uint64_t typed = 0;
  for (std::string_view rest = text; !rest.empty();) {
    const std::string_view round = rest.substr(0, utf8::prefix_bytes(rest, kCharsPerRound));
    if (auto sent = keys.type_unicode(round); !sent) {
      // What the field shows is what arrived; without a field, the rounds the keys took.
      const auto now = paced ? fields.character_count(*pid) : std::nullopt;
      if (now && *now >= *start) typed = static_cast<std::uint64_t>(*now - *start);
      return std::unexpected(TypingStopped{typed, total, sent.error()});
    }
    const std::uint64_t round_chars = utf8::scalar_count(round);
    typed += round_chars;
    rest.remove_prefix(round.size());
    if (!paced) continue;
    wanted += static_cast<std::int64_t>(round_chars);
    const auto count = count_once_taken(fields, clock, *pid, wanted);
    if (!count) {
      kLog.info("typing: the field no longer answers; going on at the keys' own pace");
      paced = false;
      continue;
    }
    // The field took less than was sent (a one-line field takes no Return): it sets the pace.
    if (*count < wanted) wanted = *count;
  }
  if (!paced) return std::optional<platform::FocusedField>();
  return fields.read(*pid);
}

std::string typing_stopped_sentence(const TypingStopped& stopped) {
  return fmt::format("Typing stopped after {} of {} characters: {}.", text::group_thousands(stopped.typed),
                     text::group_thousands(stopped.total), stopped.reason);
}

}  // namespace ferrowhistle::paste

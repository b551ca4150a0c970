// Text typed into another program: what keys may carry, and typing in rounds that the program's
// field takes in before more come. The field here takes the keys at its own pace on the hand-driven
// clock, as a busy program does.
#include "services/paste/typing.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/manual_clock.h"
#include "support/typed_texts.h"
#include "util/utf16.h"
#include "util/utf8.h"

namespace ferrowhistle::paste {
namespace {

using namespace std::chrono_literals;

// Keys that land in a queue, and a field that takes `per_poll` characters of it every 10 ms (one
// that takes no Return drops it). The most characters ever sent but not taken is the pacing.
class SlowField final : public platform::SyntheticKeys, public platform::FocusedFieldReader {
 public:
  SlowField(Clock& clock, std::size_t per_tick, bool takes_return = true)
      : clock_(clock), per_tick_(per_tick), takes_return_(takes_return), since_(clock.steady_now()) {}

  bool post(const platform::KeyEvent&) override { return false; }
  std::expected<void, std::string> type_unicode(std::string_view text) override {
    if (fail_after_ && sent_ >= *fail_after_)
      return std::unexpected(std::string("the compositor did not take the keys"));
    take_in();
    for (const char32_t character : utf8::decode_all(text)) pending_.push_back(character);
    sent_ += utf8::scalar_count(text);
    most_behind_ = std::max(most_behind_, pending_.size());
    return {};
  }
  std::optional<platform::FocusedField> read(std::int64_t) override {
    if (!readable_) return std::nullopt;
    take_in();
    if (unanswered_looks_ > 0 && looks_++ > 0) {
      --unanswered_looks_;
      return std::nullopt;
    }
    platform::FocusedField field;
    field.text = text_;
    field.chars = static_cast<std::int64_t>(utf16::from_utf8(text_).size());
    field.selection_location = field.chars;
    return field;
  }
  bool delete_text(std::int64_t, std::int64_t, std::int64_t) override { return false; }

  std::string text() {
    take_in();
    return text_;
  }
  std::size_t most_behind() const { return most_behind_; }
  void fail_after(std::size_t chars) { fail_after_ = chars; }
  void set_readable(bool readable) { readable_ = readable; }
  // After the first look, this many looks go unanswered, as from a program busy taking keys.
  void leave_unanswered(int looks) { unanswered_looks_ = looks; }

 private:
  void take_in() {
    const auto ticks = static_cast<std::size_t>((clock_.steady_now() - since_) / 10ms);
    since_ += ticks * 10ms;
    for (std::size_t n = std::min(pending_.size(), ticks * per_tick_); n > 0; --n) {
      const char32_t character = pending_.front();
      pending_.erase(pending_.begin());
      if (character != U'\n' || takes_return_) utf8::append(text_, character);
    }
  }

  Clock& clock_;
  const std::size_t per_tick_;
  const bool takes_return_;
  std::chrono::steady_clock::time_point since_;
  std::u32string pending_;
  std::string text_;
  std::size_t sent_ = 0;
  std::size_t most_behind_ = 0;
  std::optional<std::size_t> fail_after_;
  bool readable_ = true;
  int unanswered_looks_ = 0;
  int looks_ = 0;
};

TEST(TextForKeysTest, OnlyLineEndsAndTabsAreKeysAndEveryOtherControlCharacterIsLeftOutAndCounted) {
  std::string every_control(1, '\0');
  every_control += test::every_control_character();
  struct Case {
    const char* name;
    std::string text;
    std::string keys;
    std::uint64_t left_out;
  };
  const Case cases[] = {
      {"every control character", every_control, "Claim\t\nclosed", 63},
      {"Windows line ends are one Return each", "one\r\ntwo\r\n", "one\ntwo\n", 0},
      {"a lone carriage return is no line end", "one\rtwo", "onetwo", 1},
      {"Escape, Backspace, Delete and Clear", "x\x1b\b\x7f\vy", "xy", 4},
      {"characters outside any layout stay", "Héllo, ü € ñ 你", "Héllo, ü € ñ 你", 0},
      {"nothing", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeyText keys = text_for_keys(c.text);
    EXPECT_EQ(keys.text, c.keys);
    EXPECT_EQ(keys.left_out, c.left_out);
  }
  EXPECT_EQ(left_out_sentence(1), "1 control character was left out");
  EXPECT_EQ(left_out_sentence(1200), "1,200 control characters were left out");
}

// The field falls behind the keys; typing waits for it round by round, so it is never flooded and
// the whole text arrives in order, byte for byte.
TEST(TypeInRoundsTest, ALongTextArrivesWholeAtTheFieldsPaceNeverMoreThanARoundAhead) {
  testing::ManualClock clock;
  SlowField field(clock, 97);
  const std::string text = test::dictated_text(100'000);
  const auto typed = type_in_rounds(field, field, clock, 42, text);
  ASSERT_TRUE(typed.has_value()) << typed.error().reason;
  ASSERT_TRUE(typed->has_value()) << "the field as it stands once it took the last key";
  EXPECT_EQ((*typed)->text, text);
  EXPECT_EQ(field.text(), text);
  EXPECT_LE(field.most_behind(), kCharsPerRound) << "a round is sent only once the field has taken the one before";
}

// A field that takes no Return (a one-line field) never reaches the length sent: typing waits a
// moment, takes the field's own length as the pace, and goes on.
TEST(TypeInRoundsTest, AFieldThatTakesLessThanWasSentSetsThePaceAndTypingGoesOn) {
  testing::ManualClock clock;
  SlowField field(clock, 50, false);
  const std::string text = test::dictated_text(2'000);
  const auto started = clock.steady_now();
  const auto typed = type_in_rounds(field, field, clock, 42, text);
  ASSERT_TRUE(typed.has_value());
  std::string without_returns = text;
  std::erase(without_returns, '\n');
  EXPECT_EQ(field.text(), without_returns);
  EXPECT_LT(clock.steady_now() - started, (text.size() / kCharsPerRound + 2) * (kFieldSettle + 100ms));
}

TEST(TypeInRoundsTest, AFailurePartWaySaysHowMuchArrived) {
  testing::ManualClock clock;
  SlowField field(clock, 30);
  field.fail_after(3 * kCharsPerRound);
  const auto typed = type_in_rounds(field, field, clock, 42, test::dictated_text(1'000));
  ASSERT_FALSE(typed.has_value());
  EXPECT_EQ(typed.error().typed, 3 * kCharsPerRound);
  EXPECT_EQ(typed.error().total, 1'000u);
  EXPECT_EQ(typing_stopped_sentence(typed.error()),
            "Typing stopped after 768 of 1,000 characters: the compositor did not take the keys.");
}

// A program busy taking keys may leave looks at its field unanswered for a while: typing keeps
// waiting for it rather than flooding it with the rest of the text.
TEST(TypeInRoundsTest, AFieldThatMissesSomeLooksStillSetsThePace) {
  testing::ManualClock clock;
  SlowField field(clock, 5);
  field.leave_unanswered(150);
  const std::string text = test::dictated_text(5'000);
  const auto typed = type_in_rounds(field, field, clock, 42, text);
  ASSERT_TRUE(typed.has_value());
  EXPECT_TRUE(field.text() == text) << field.text().size() << " bytes, " << text.size() << " wanted";
  EXPECT_LE(field.most_behind(), kCharsPerRound) << "no round is sent before the field took the one before";
}

// Where the field cannot be read, only the keys' own pacing holds the rounds back: nothing waits.
TEST(TypeInRoundsTest, WithoutAReadableFieldTheRoundsGoOutWithoutWaiting) {
  testing::ManualClock clock;
  SlowField field(clock, 1);
  field.set_readable(false);
  const auto started = clock.steady_now();
  const auto typed = type_in_rounds(field, field, clock, 42, test::dictated_text(1'000));
  ASSERT_TRUE(typed.has_value());
  EXPECT_FALSE(typed->has_value());
  EXPECT_EQ(clock.steady_now(), started);
}

}  // namespace
}  // namespace ferrowhistle::paste

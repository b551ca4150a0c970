/*
 * Decides whether a voice command may be stored. The phrase and the steps are checked separately,
 * and each check stops at the first broken rule and returns its sentence, so the order of the
 * tests decides which sentence the user sees. A value without error means the input passed.
 */
#include "services/voice_commands/rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "services/cleanup/spoken_punctuation.h"
#include "services/voice_commands/phrase.h"
#include "services/voice_commands/step_keys.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::voice_commands {
namespace {

using database::KeyStep;
using database::ShortcutStep;
using database::TextStep;
using database::VoiceCommandStep;
using database::WaitStep;

// Said in dictation these already change the text, so a command could never be heard.
constexpr std::array<std::string_view, 5> kFormattingCommands = {"all caps", "no space", "caps off", "caps on", "cap"};

// The unexpected value converts to the std::expected that each check returns, so a rule can refuse
// in one statement.
std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

std::string built_in(std::string_view phrase) { return fmt::format("\"{}\" is a built-in command.", phrase); }

bool has_letter_or_digit(std::string_view text) {
  const std::u32string chars = utf8::decode_all(text);
  return std::any_of(chars.begin(), chars.end(), [](char32_t ch) { return text::is_alphanumeric(ch); });
}

bool listed(const std::vector<std::string>& list, std::string_view wanted) {
  auto cursor = list.begin();
  return cleanup::match_next_word(cursor, list.end(), wanted);
}

// `number` counts from 1 and is used only in the sentences.
std::expected<void, std::string> check_step(const VoiceCommandStep& step, std::size_t number,
                                            const std::vector<std::string>& triggers) {
  if (const auto* text = std::get_if<TextStep>(&step)) {
    if (text->text.empty()) return refuse(fmt::format("Step {}: enter the text to insert.", number));
    // Counted in Unicode scalar values and not in bytes, so accented text gets the same room as
    // plain ASCII.
    if (utf8::scalar_count(text->text) > kMaxStepTextChars) {
      return refuse(fmt::format("Step {}: keep the text under 5000 characters.", number));
    }
  } else if (const auto* key = std::get_if<KeyStep>(&step)) {
    // The runner reads keys with the same parser when it builds its plan, so a key refused here
    // could not be run either.
    if (!parse_step_key(key->key)) return refuse(fmt::format("Step {}: choose a key from the list.", number));
    if (key->times < 1 || key->times > kMaxKeyTimes) {
      return refuse(fmt::format("Step {}: press the key 1 to 10 times.", number));
    }
  } else if (const auto* wait = std::get_if<WaitStep>(&step)) {
    // The sentence names 0.1 to 3 seconds, so that is the range taken.
    if (wait->ms < kMinWaitMs || wait->ms > kMaxWaitMs) {
      return refuse(fmt::format("Step {}: wait between 0.1 and 3 seconds.", number));
    }
  } else if (const auto* shortcut = std::get_if<ShortcutStep>(&step)) {
    if (!listed(triggers, shortcut->trigger)) return refuse(fmt::format("Step {}: choose a text shortcut.", number));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> validate_command_phrase(std::string_view phrase,
                                                         const std::vector<std::string>& spoken_names,
                                                         const std::vector<std::string>& other_phrases) {
  // Counted as the matcher sees them and not by spaces: "follow-up note" is three words.
  const std::vector<std::string> words = phrase_words(phrase);
  if (words.empty()) return refuse("Enter the words to say.");
  if (words.size() > kMaxPhraseWords)
    return refuse(fmt::format("Keep the phrase to {} words or fewer.", kMaxPhraseWords));
  const std::string& first = words.front();
  // The matcher strips fillers from the take but not from the stored phrase. With "um sign off"
  // stored, the spoken take becomes "sign off" and the two could never be equal.
  if (is_leading_filler(first)) {
    return refuse(
        fmt::format("\"{}\" is dropped from the start of a dictation, so start the phrase with another word.", first));
  }
  // The whole first word is compared, already lower-cased: "Spell it" is refused, "spelling check"
  // is not.
  if (first == "spell") return refuse("Phrases starting with \"spell\" are for spelling mode.");
  if (first == "insert") return refuse("Phrases starting with \"insert\" are for text shortcuts.");
  const std::string normalized = normalized_phrase(phrase);
  // This also refuses the doubled form, such as "delete that delete that".
  if (is_builtin_phrase(normalized)) return refuse(built_in(normalized));
  // Only the entire phrase counts, so "caps on" is refused here while "caps on please" passes this
  // test.
  if (std::find(kFormattingCommands.begin(), kFormattingCommands.end(), normalized) != kFormattingCommands.end()) {
    return refuse(built_in(normalized));
  }
  // A phrase the punctuation pass turns wholly into marks would never reach the matcher as words.
  if (!has_letter_or_digit(cleanup::apply_spoken_punctuation(normalized))) return refuse(built_in(normalized));
  if (listed(spoken_names, normalized)) {
    return refuse(fmt::format("\"{}\" is the spoken name of a text shortcut.", normalized));
  }
  if (listed(other_phrases, normalized)) {
    return refuse(fmt::format("Another voice command already uses \"{}\".", normalized));
  }
  return {};
}

std::expected<void, std::string> validate_command_steps(const std::vector<VoiceCommandStep>& steps,
                                                        const std::vector<std::string>& triggers) {
  // Must come before the test for waits: all_of is true for an empty list, which would then get
  // the sentence about adding a step that inserts text.
  if (steps.empty()) return refuse("Add at least one step.");
  if (steps.size() > kMaxSteps) return refuse(fmt::format("A command can have up to {} steps.", kMaxSteps));
  // Waits alone would neither press a key nor insert anything.
  const bool only_waits = std::all_of(steps.begin(), steps.end(),
                                      [](const VoiceCommandStep& s) { return std::holds_alternative<WaitStep>(s); });
  if (only_waits) return refuse("Add a step that inserts text or presses a key.");
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // The index starts at 0 and the sentences at 1, so a fault in steps[2] is reported as step 3.
    if (auto checked = check_step(steps[i], i + 1, triggers); !checked) return checked;
  }
  return {};
}

}  // namespace ferrowhistle::voice_commands

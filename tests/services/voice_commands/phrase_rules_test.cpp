// Phrase forms, the phrase and step rules with their sentences, and the key names.
#include <gtest/gtest.h>

#include "services/voice_commands/phrase.h"
#include "services/voice_commands/rules.h"
#include "services/voice_commands/step_keys.h"

namespace ferrowhistle::voice_commands {
namespace {

using database::KeyStep;
using database::ShortcutStep;
using database::TextStep;
using database::VoiceCommandStep;
using database::WaitStep;

// Gives the refusal sentence, or an empty string for an accepted phrase, so one table can hold
// both outcomes. The names are spoken names of text shortcuts, the others are phrases of other
// commands.
std::string phrase_error(std::string_view phrase, std::vector<std::string> names = {},
                         std::vector<std::string> others = {}) {
  auto checked = validate_command_phrase(phrase, names, others);
  return checked ? "" : checked.error();
}

std::string steps_error(std::vector<VoiceCommandStep> steps) {
  // "/sig" is the only shortcut that exists for these cases.
  auto checked = validate_command_steps(steps, {"/sig"});
  return checked ? "" : checked.error();
}

TEST(PhraseForms, StoredNormalisedAndTakeForms) {
  EXPECT_EQ(stored_phrase("  Open   the\tDoor  "), "Open the Door");
  EXPECT_EQ(normalized_phrase("  Open   the\tDoor  "), "open the door");
  EXPECT_EQ(normalized_phrase("Open the door, please."), normalized_phrase("open the door please"));
  EXPECT_EQ(normalized_phrase("Don\u2019t STOP"), "don't stop");
  // A lone apostrophe counts as a word, while other punctuation only separates words.
  EXPECT_EQ(phrase_words("a ' b"), (std::vector<std::string>{"a", "'", "b"}));
  // Lowercasing reaches beyond ASCII, but the sharp s stays one letter and does not become "ss".
  EXPECT_EQ(normalized_phrase("ÉCOLE Straße"), "école straße");
  // Fillers are dropped only up to the first other word, so the second "um" stays. The result is
  // in normalised form.
  EXPECT_EQ(strip_leading_fillers("uh erm, open um mail"), "open um mail");
  EXPECT_EQ(strip_leading_fillers("Umm open"), "umm open");
  EXPECT_EQ(strip_leading_fillers("Um."), "");
}

TEST(PhraseForms, BuiltinPhrases) {
  for (std::string_view yes : {"scratch that", "Scratch that!", "um, delete that", "undo that undo that",
                               "scratch\u2019that"}) {  // U+2019 splits words here
    EXPECT_TRUE(is_builtin_phrase(yes)) << yes;
  }
  // The whole phrase must be built in: one extra word makes it ordinary, and repeating one command
  // is accepted where mixing two is not.
  for (std::string_view no : {"", "um", "scratch", "scratch that idea", "undo that scratch that"}) {
    EXPECT_FALSE(is_builtin_phrase(no)) << no;
  }
}

// Also fixes which rule speaks first: "um scratch that" breaks two rules and must report the
// filler, not the built-in command. Reserved first words count only as whole words, so "inserting
// rows" passes.
TEST(PhraseRules, Messages) {
  const struct {
    std::string_view phrase;
    std::string message;
  } cases[] = {
      {"Open mail", ""},
      {"!!! ???", "Enter the words to say."},
      {"one two three four five six", ""},
      {"one two three four five six seven", "Keep the phrase to 6 words or fewer."},
      {"Um, open mail", "\"um\" is dropped from the start of a dictation, so start the phrase with another word."},
      {"Umbrella mode", ""},
      {"um scratch that", "\"um\" is dropped from the start of a dictation, so start the phrase with another word."},
      {"Scratch that!", "\"scratch that\" is a built-in command."},
      {"undo that undo that", "\"undo that undo that\" is a built-in command."},
      {"Cap", "\"cap\" is a built-in command."},
      {"cap it", ""},
      {"all caps", "\"all caps\" is a built-in command."},
      {"new line", "\"new line\" is a built-in command."},
      {"comma period", "\"comma period\" is a built-in command."},
      {"new line please", ""},
      {"Insert signature", "Phrases starting with \"insert\" are for text shortcuts."},
      {"inserting rows", ""},
      {"spell it", "Phrases starting with \"spell\" are for spelling mode."},
      {"spelling check", ""},
      {"My Signature!", "\"my signature\" is the spoken name of a text shortcut."},
      {"Open the door please", "Another voice command already uses \"open the door please\"."},
  };
  for (const auto& c : cases) {
    // Every case gets the same shortcut name and the same other command, both already normalised.
    // "My Signature!" is refused because its normalised form equals the name, and the message
    // quotes that form.
    EXPECT_EQ(phrase_error(c.phrase, {"my signature"}, {"open the door please"}), c.message) << c.phrase;
  }
}

TEST(StepRules, Messages) {
  std::string e_5000, e_5001;
  // Each letter takes two bytes in UTF-8, so this text has 5000 characters in 10000 bytes. Its
  // acceptance shows that the limit counts characters.
  for (int i = 0; i < 5000; ++i) e_5000 += "é";
  e_5001 = e_5000 + "é";
  // Step numbers in the messages start at 1 and name the step at fault: a valid tab key followed
  // by a text that is too long reports step 2. Waits alone are refused, white space counts as
  // text, and shortcut triggers must match in case.
  const struct {
    std::vector<VoiceCommandStep> steps;
    std::string message;
  } cases[] = {
      {{}, "Add at least one step."},
      {std::vector<VoiceCommandStep>(21, TextStep{"x"}), "A command can have up to 20 steps."},
      {std::vector<VoiceCommandStep>(20, TextStep{"x"}), ""},
      {{WaitStep{200}, WaitStep{300}}, "Add a step that inserts text or presses a key."},
      {{WaitStep{200}, ShortcutStep{"/sig"}}, ""},
      {{TextStep{""}}, "Step 1: enter the text to insert."},
      {{TextStep{"   "}}, ""},
      {{TextStep{e_5000}}, ""},
      {{KeyStep{"tab"}, TextStep{e_5001}}, "Step 2: keep the text under 5000 characters."},
      {{KeyStep{"enter"}}, "Step 1: choose a key from the list."},
      {{KeyStep{"return", 0}}, "Step 1: press the key 1 to 10 times."},
      {{KeyStep{"return", 11}}, "Step 1: press the key 1 to 10 times."},
      {{KeyStep{"return", 10}}, ""},
      // The sentence names 0.1 to 3 seconds: the range is exactly 100 to 3000 ms.
      {{TextStep{"x"}, WaitStep{99}}, "Step 2: wait between 0.1 and 3 seconds."},
      {{TextStep{"x"}, WaitStep{100}}, ""},
      {{TextStep{"x"}, WaitStep{3000}}, ""},
      {{TextStep{"x"}, WaitStep{3001}}, "Step 2: wait between 0.1 and 3 seconds."},
      {{TextStep{"x"}, WaitStep{0}}, "Step 2: wait between 0.1 and 3 seconds."},
      {{ShortcutStep{"/SIG"}}, "Step 1: choose a text shortcut."},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The case number starts at 0, unlike the step numbers in the messages.
    EXPECT_EQ(steps_error(cases[i].steps), cases[i].message) << "case " << i;
  }
}

TEST(StepKeys, NamesAndWhatTheyPress) {
  using platform::Key;
  // Names are trimmed and read in any case.
  EXPECT_EQ(parse_step_key(" Return "), (StepKey{Key::Return}));
  EXPECT_EQ(parse_step_key("TAB"), (StepKey{Key::Tab}));
  EXPECT_EQ(parse_step_key(" Shift+Return "), (StepKey{Key::Return, true}));
  // The flags after the key are shift, then primary.
  EXPECT_EQ(parse_step_key("primary+B"), (StepKey{Key::B, false, true}));
  // A modifier must come first, and known parts do not make a valid pair: "shift+up" and
  // "primary+return" are both refused. "enter" is no other name for "return".
  for (std::string_view refused :
       {"enter", "cmd+b", "command+b", "shift+up", "primary+return", "tab+shift", "Return+Shift", ""}) {
    EXPECT_FALSE(parse_step_key(refused)) << refused;
  }
  const auto& keys = voice_command_keys();
  ASSERT_EQ(keys.size(), 13u);
  EXPECT_EQ(keys.front(), (VoiceCommandKey{"return", "Return"}));
  EXPECT_EQ(keys.back(), (VoiceCommandKey{"primary+u", "Ctrl+U (underline)"}));
  // Every key offered for choice must be readable by the parser, so an entry added to the list
  // needs a matching parse rule.
  for (const auto& key : keys) EXPECT_TRUE(parse_step_key(key.id)) << key.id;
}

}  // namespace
}  // namespace ferrowhistle::voice_commands

/*
 * Checks how shortcut text becomes a modifier mask plus one lower-case key name, which error each
 * malformed text yields, and how a text is rewritten for display. Display is tested apart from
 * parsing because it also accepts text that the parser refuses, such as "Cmd++K".
 */
#include "services/shortcuts/shortcut.h"

#include <gtest/gtest.h>

using namespace ferrowhistle::shortcuts;

TEST(ShortcutTest, ParsesModifiersAndKeysCaseInsensitively) {
  const auto reference = parse_shortcut("CommandOrControl+Shift+Space");
  ASSERT_TRUE(reference);
  EXPECT_EQ(reference->modifiers, kControl | kShift);
  EXPECT_EQ(reference->key, "space");
  EXPECT_EQ(parse_shortcut("ctrl+shift+space"), reference);
  // Cmd, Command and Meta are shown as Super, so they are Super and never Ctrl.
  const auto super = parse_shortcut("super+shift+Space");
  EXPECT_EQ(super->modifiers, kSuper | kShift);
  for (const char* same : {"cmd+shift+space", "Command+Shift+Space", "SHIFT+META+SPACE"}) {
    EXPECT_EQ(parse_shortcut(same), super) << same;
  }
  EXPECT_EQ(parse_shortcut("Meta+Space"), parse_shortcut("Cmd+Space"));
  // When two keys are given the last one wins, so A is dropped and B kept.
  EXPECT_EQ(parse_shortcut("Cmd+A+B")->key, "b");
  EXPECT_EQ(parse_shortcut("Cmd+Enter"), parse_shortcut("Cmd+Return"));
  EXPECT_EQ(parse_shortcut("Ctrl+Alt+F12")->modifiers, kControl | kOption);
  EXPECT_EQ(parse_shortcut("Shift+A")->key, "a");
  EXPECT_EQ(parse_shortcut("Cmd+`")->key, "backquote");
  EXPECT_EQ(parse_shortcut("Cmd+\\")->key, "backslash");
}

TEST(ShortcutTest, RefusesWithThePageTexts) {
  // The rows also fix which error is reported. "Shift" alone lacks a key, not a modifier, and
  // "Cmd+Fn+K" names fn although a valid key follows. Parts are not trimmed, so " space" keeps its
  // blank in the message.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "Empty shortcut string"},
      {"A", "At least one modifier key is required"},
      {"Cmd+Shift", "No key specified in shortcut"},
      {"Shift", "No key specified in shortcut"},
      {"Cmd+Fn+K", "Unknown key: fn"},
      {"Cmd++K", "Unknown key: "},
      {"Cmd+F13", "Unknown key: f13"},
      {"Cmd+F0", "Unknown key: f0"},
      {"Cmd+Home", "Unknown key: home"},
      {"Cmd+ Space", "Unknown key:  space"},
      {"Cmd+\xC3\x89", "Unknown key: \xC3\xA9"},  // É is lower-cased in the message
  };
  for (const auto& c : cases) {
    const auto parsed = parse_shortcut(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
}

TEST(ShortcutTest, DisplayFormNamesModifiersAsThePagesKeyCapsDo) {
  // Only modifiers are renamed: the key keeps its case, as the final x does, and the empty part of
  // "Cmd++K" survives as a second plus.
  EXPECT_EQ(display_shortcut("CommandOrControl+Shift+Space"), "Ctrl+Shift+Space");
  EXPECT_EQ(display_shortcut("ctrl+Option+x"), "Ctrl+Alt+x");
  EXPECT_EQ(display_shortcut("Cmd++K"), "Super++K");
  EXPECT_EQ(display_shortcut("meta+ALT+x"), "Super+Alt+x");
}

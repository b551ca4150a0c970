/*
 * Drives a RecordingShortcut against an in-memory shortcut registry and checks both sides after a
 * change: the text the object reports and the registrations the registry has counted. A change is
 * judged against the current shortcut, so two of the tests register one first. A refused change is
 * expected to leave the earlier text and binding in force and to say why in its error.
 */
#include "services/shortcuts/recording_shortcut.h"

#include <gtest/gtest.h>

#include "support/platform/memory_global_shortcuts.h"

using namespace ferrowhistle;

namespace {

class RecordingShortcutTest : public ::testing::Test {
 protected:
  // The object works on the fixture's registry, which is how the tests can watch its effects from
  // outside. The callback is empty because nothing here fires the shortcut.
  RecordingShortcut make() {
    return RecordingShortcut(shortcuts_, [] {});
  }

  platform::MemoryGlobalShortcuts shortcuts_;
};

TEST_F(RecordingShortcutTest, ChangingTheShortcut) {
  auto shortcut = make();
  const auto original = *shortcuts::parse_shortcut("CommandOrControl+Shift+Space");
  ASSERT_TRUE(shortcut.register_shortcut(original));

  // The same shortcut written differently: stored, nothing re-registered.
  ASSERT_TRUE(shortcut.change_global_shortcut("Ctrl+Shift+Space"));
  EXPECT_EQ(shortcut.text(), "Ctrl+Shift+Space");
  EXPECT_EQ(shortcuts_.registrations(), 1);
  EXPECT_EQ(shortcuts_.unregistrations(), 0);

  // The parser's message comes through unchanged, with the key name in lower case.
  EXPECT_EQ(shortcut.change_global_shortcut("Cmd+F13").error(), "Unknown key: f13");

  ASSERT_TRUE(shortcut.change_global_shortcut("Ctrl+Alt+D"));
  EXPECT_FALSE(shortcuts_.is_registered(original));
  // "option" and "Alt" parse to the same modifier, so this finds the binding made from
  // "Ctrl+Alt+D".
  EXPECT_TRUE(shortcuts_.is_registered(*shortcuts::parse_shortcut("ctrl+option+d")));

  // Taken by another program: the previous one is restored and named.
  shortcuts_.refuse(*shortcuts::parse_shortcut("Cmd+K"));
  const auto refused = shortcut.change_global_shortcut("Cmd+K");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "That shortcut could not be registered. It may be in use by another app. Ctrl+Alt+D is still active.");
  EXPECT_EQ(shortcut.text(), "Ctrl+Alt+D");
  EXPECT_TRUE(shortcuts_.is_registered(*shortcuts::parse_shortcut("ctrl+alt+d")));
}

TEST_F(RecordingShortcutTest, WhereTheDesktopRunsTheShortcutItIsChangedThereNotHere) {
  auto shortcut = make();
  const auto original = *shortcuts::parse_shortcut("CommandOrControl+Shift+Space");
  ASSERT_TRUE(shortcut.register_shortcut(original));
  // Once triggers are assigned, a different shortcut is refused, while a new spelling of the
  // current one still succeeds because it needs no registration.
  shortcuts_.assign_triggers("Alt+D");
  EXPECT_EQ(shortcut.change_global_shortcut("Ctrl+Alt+D").error(),
            "Your desktop runs this shortcut. To change it, use your desktop's keyboard settings.");
  EXPECT_TRUE(shortcuts_.is_registered(original)) << "the binding stays as it was";
  EXPECT_EQ(shortcuts_.registrations(), 1);
  EXPECT_TRUE(shortcut.change_global_shortcut("Ctrl+Shift+Space")) << "the same shortcut written differently";
}

TEST_F(RecordingShortcutTest, AFailedChangeFromAnUnparsableStoredShortcutRegistersNothing) {
  auto shortcut = make();
  // The parser knows no key named Fn, so this stored text cannot be turned back into a binding to
  // restore. The error still names it in display form, with Cmd shown as Super.
  shortcut.shared_text()->set("Cmd+Fn+Space");
  shortcuts_.refuse(*shortcuts::parse_shortcut("Cmd+K"));
  EXPECT_EQ(shortcut.change_global_shortcut("Cmd+K").error(),
            "That shortcut could not be registered. It may be in use by another app. Super+Fn+Space is still active.");
  EXPECT_EQ(shortcuts_.registrations(), 0);
}

}  // namespace

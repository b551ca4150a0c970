#include "services/paste/clipboard_restore.h"

#include "paste_desk_fixture.h"

namespace ferrowhistle::paste {
namespace {

using platform::ClipboardItem;

class ClipboardRestoreTest : public PasteDeskTest {
 protected:
  ClipboardAccess access() { return desk.clipboard_access(); }
  // A numbered paste whose restore runs a second later.
  PasteTicket paste_and_restore_later(std::string_view text) {
    const PasteTicket ticket = save_clipboard_and_write(access(), text);
    if (ticket.ok) delayed_paste_restore(access(), ticket.number, ticket.count_after_write);
    return ticket;
  }
};

TEST_F(ClipboardRestoreTest, AnUnreadableTypeKeepsThePlainTextOnly) {
  clipboard.copy({{{"text/plain", "caption"}, {"image/png", "\x89PNG..."}}});
  clipboard.set_unreadable_type("image/png");
  ASSERT_TRUE(paste_and_restore_later("dictated").ok);
  clock.advance(1s);
  EXPECT_EQ(clipboard.items(), (std::vector<ClipboardItem>{{{"text/plain", "caption"}}}));
  EXPECT_FALSE(clipboard.holds_private_marker()) << "the saved text goes back plainly";

  // Neither a snapshot nor the text: the paste still goes ahead, and nothing is put back.
  clipboard.copy({{{"image/png", "\x89PNG..."}}});
  ASSERT_TRUE(paste_and_restore_later("dictated").ok);
  clock.advance(1s);
  EXPECT_EQ(clipboard.text(), "dictated");
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "save_clipboard: read failed: The clipboard holds no text."));
  EXPECT_TRUE(logs.contains(spdlog::level::info, "paste #2: restore skipped, nothing was saved"));
}

TEST_F(ClipboardRestoreTest, APrivateClipboardGoesBackWithItsMarker) {
  const std::vector<ClipboardItem> secret{{{"text/plain", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}}};
  clipboard.copy(secret);
  ASSERT_TRUE(paste_and_restore_later("dictated").ok);
  EXPECT_TRUE(clipboard.holds_private_marker()) << "the program's own text is private too";
  clock.advance(1s);
  EXPECT_EQ(clipboard.items(), secret);
}

TEST_F(ClipboardRestoreTest, TextWithANulCharacterIsRefused) {
  EXPECT_FALSE(set_clipboard(clipboard, std::string("a\0b", 3), true));
  EXPECT_FALSE(save_clipboard_and_write(access(), std::string("a\0b", 3)).ok);
  EXPECT_EQ(clipboard.text(), "the user's own clipboard") << "the user's clipboard is untouched";
  EXPECT_TRUE(logs.contains(spdlog::level::err, "set_clipboard: the clipboard did not accept the text"));
}

TEST_F(ClipboardRestoreTest, TheMainWindowSaveSlot) {
  EXPECT_FALSE(restore_in_app_clipboard(access())) << "nothing saved";
  const auto before = clipboard.items();
  EXPECT_TRUE(clipboard_snapshot_save(access()));
  EXPECT_TRUE(restore_in_app_clipboard(access())) << "a save without a paste writes the same content back";
  EXPECT_EQ(clipboard.items(), before);

  // The page's paste wrote, the user copied since: the user's copy stays.
  EXPECT_TRUE(clipboard_snapshot_save(access()));
  ASSERT_TRUE(set_clipboard(clipboard, "from the page", true));
  EXPECT_TRUE(arm_in_app_snapshot(access(), clipboard.change_count()));
  clipboard.copy_text("the user's newer copy");
  EXPECT_FALSE(restore_in_app_clipboard(access()));
  EXPECT_EQ(clipboard.text(), "the user's newer copy");

  // A hotkey paste that starts while the main window's restore is still due takes it over.
  EXPECT_TRUE(clipboard_snapshot_save(access()));
  ASSERT_TRUE(set_clipboard(clipboard, "from the page", true));
  arm_in_app_snapshot(access(), clipboard.change_count());
  ASSERT_TRUE(paste_and_restore_later("dictated").ok);
  EXPECT_TRUE(logs.contains(spdlog::level::info, "paste: took over a pending in-app restore"));
  EXPECT_FALSE(restore_in_app_clipboard(access())) << "the slot is empty now";
  clock.advance(1s);
  EXPECT_EQ(clipboard.text(), "the user's newer copy");
}

TEST_F(ClipboardRestoreTest, AFailedMainWindowWriteRestoresASecondLater) {
  EXPECT_TRUE(clipboard_snapshot_save(access()));
  clipboard.set_refuses_writes(true);
  // What the main-window paste does when its write is refused.
  const std::int64_t count = clipboard.change_count();
  ASSERT_TRUE(arm_in_app_snapshot(access(), count));
  delayed_in_app_restore(access(), count);
  clipboard.set_refuses_writes(false);
  clock.advance(999ms);
  EXPECT_EQ(clipboard.writes(), 0);
  clock.advance(1ms);
  EXPECT_EQ(clipboard.writes(), 1);
  EXPECT_TRUE(logs.contains(spdlog::level::info, "in-app paste: restore ran ok=true"));
}

TEST_F(ClipboardRestoreTest, CancellingLeavesThePastedText) {
  const PasteTicket first = paste_and_restore_later("kept");
  cancel_clipboard_restore(access(), first.number + 1);  // not the latest: no effect
  EXPECT_TRUE(clipboard_state.restore.lock()->armed);
  cancel_clipboard_restore(access(), first.number);
  clock.advance(1s);
  EXPECT_EQ(clipboard.text(), "kept");
  EXPECT_TRUE(logs.contains(spdlog::level::info, "paste #1: restore skipped, nothing was saved"));
}

}  // namespace
}  // namespace ferrowhistle::paste

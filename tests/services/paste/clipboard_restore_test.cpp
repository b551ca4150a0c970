#include "services/paste/clipboard_restore.h"

#include "paste_desk_fixture.h"
#include "platform/clipboard_snapshot.h"
#include "services/paste/clipboard_loss.h"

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

// A copy as a browser or an office program makes it: its text, its formatting and a picture listed
// under many types, some of which its owner hands over empty (an icon's for a large picture, X11's
// drawables). The types handed over empty are left out and the rest comes back whole; of the
// picture one type is kept, the most faithful first.
TEST_F(ClipboardRestoreTest, ARichCopyComesBackWholeLeavingOutWhatItsOwnerHandsOverEmpty) {
  const std::string png = "\x89PNG picture";
  struct Case {
    const char* label;
    ClipboardItem copied;
    ClipboardItem back;
  };
  const Case cases[] = {
      {"text, formatting and a picture",
       {{"text/plain", "Roof, 4471"},
        {"text/html", "<b>Roof</b>, 4471"},
        {"image/bmp", "BM picture"},
        {"image/png", png},
        {"image/vnd.microsoft.icon", ""},
        {"BITMAP", ""}},
       {{"text/plain", "Roof, 4471"}, {"text/html", "<b>Roof</b>, 4471"}, {"image/png", png}}},
      {"a picture alone",
       {{"image/x-icon", ""}, {"image/tiff", "II* picture"}, {"image/png", png}, {"image/bmp", "BM picture"}},
       {{"image/png", png}}},
      {"a picture whose best type its owner hands over empty",
       {{"image/png", ""}, {"image/bmp", "BM picture"}},
       {{"image/bmp", "BM picture"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    clipboard.copy({c.copied});
    const PasteTicket ticket = paste_and_restore_later("dictated");
    ASSERT_TRUE(ticket.ok);
    EXPECT_EQ(ticket.clipboard_loss, std::nullopt);
    clock.advance(1s);
    EXPECT_EQ(clipboard.items(), std::vector<ClipboardItem>{c.back});
  }
}

// What its owner does not hand over in time, or what would pass the bound, does not come back, and
// the ticket says which part of the copy that was; the rest comes back.
TEST_F(ClipboardRestoreTest, WhatCannotBeKeptIsNamedAndTheRestComesBack) {
  const std::string too_large(platform::kClipboardSaveBound + 1, 'p');
  struct Case {
    const char* label;
    ClipboardItem copied;
    std::string unreadable;
    std::optional<std::string> loss;
    std::vector<ClipboardItem> back;  // nothing: the paste's text stays
  };
  const Case cases[] = {
      {"a picture its owner never hands over",
       {{"text/plain", "caption"}, {"image/png", "\x89PNG..."}},
       "image/png",
       "your clipboard's picture could not be kept",
       {{{"text/plain", "caption"}}}},
      {"a picture past the bound",
       {{"text/plain", "caption"}, {"image/png", too_large}},
       "",
       "your clipboard's picture could not be kept",
       {{{"text/plain", "caption"}}}},
      {"the formatting",
       {{"text/plain", "caption"}, {"text/html", "<i>caption</i>"}, {"image/png", "\x89PNG..."}},
       "text/html",
       "your clipboard's formatting could not be kept",
       {{{"text/plain", "caption"}, {"image/png", "\x89PNG..."}}}},
      {"a program's own type",
       {{"text/plain", "caption"}, {"application/x-claim-sheet", "rows"}},
       "application/x-claim-sheet",
       "your clipboard's other contents could not be kept",
       {{{"text/plain", "caption"}}}},
      {"the only type there is", {{"image/png", "\x89PNG..."}}, "image/png", "your clipboard could not be kept", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    clipboard.copy({c.copied});
    clipboard.set_unreadable_type(c.unreadable);
    const PasteTicket ticket = paste_and_restore_later("dictated");
    ASSERT_TRUE(ticket.ok);
    EXPECT_EQ(ticket.clipboard_loss, c.loss);
    clock.advance(1s);
    if (c.back.empty()) {
      EXPECT_EQ(clipboard.text(), "dictated");
    } else {
      EXPECT_EQ(clipboard.items(), c.back);
      EXPECT_FALSE(clipboard.holds_private_marker()) << "what comes back goes back plainly";
    }
  }
  EXPECT_TRUE(
      logs.contains(spdlog::level::warn, "save_clipboard: not kept, not handed over in time or too large: image/png"));
}

TEST(ClipboardLossTest, NamesEveryPartOfTheCopyThatIsLost) {
  using platform::ClipboardSnapshot;
  EXPECT_EQ(clipboard_loss(std::nullopt), "your clipboard could not be kept");
  EXPECT_EQ(clipboard_loss(ClipboardSnapshot{}), std::nullopt) << "an empty clipboard comes back empty";
  EXPECT_EQ(clipboard_loss(ClipboardSnapshot{{{{"UTF8_STRING", "caption"}}}, {"text/plain;charset=utf-8"}}),
            std::nullopt)
      << "the text under another of its types";
  EXPECT_EQ(clipboard_loss(ClipboardSnapshot{{{{"text/plain", "caption"}}},
                                             {"text/rtf", "image/png", "image/bmp", "application/x-claim-sheet"}}),
            "your clipboard's formatting, picture and other contents could not be kept");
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

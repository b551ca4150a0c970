// The clipboard through the compositor's data control on a private headless sway, checked with
// wl-clipboard's native Wayland programs: what the program copies without ever having the focus is
// what they paste, and what they copy is what the program reads and puts back.
#include <gtest/gtest.h>

#include "platform/linux/wayland/wayland_data_control_clipboard.h"

#include "platform/clipboard_snapshot.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "headless_sway.h"
#include "support/eventually.h"

namespace ferrowhistle::platform {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

bool wl_clipboard_installed() { return std::system("command -v wl-paste >/dev/null 2>&1") == 0; }

// What a native Wayland program's command printed; nothing when it failed or hung.
std::optional<std::string> native_output(const std::string& command) {
  FILE* pipe = ::popen(("timeout 10 " + command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

// wl-copy stays in the background serving its copy until another one replaces it.
bool native_copy(const std::string& type, const std::string& text) {
  return std::system(("timeout 10 wl-copy --type '" + type + "' '" + text + "' >/dev/null 2>&1").c_str()) == 0;
}

class WaylandDataControlClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HeadlessSway::installed()) GTEST_SKIP() << "sway is not installed (Debian: sway)";
    if (!wl_clipboard_installed()) GTEST_SKIP() << "wl-paste is not installed (Debian: wl-clipboard)";
    sway_.emplace();
    ASSERT_TRUE(sway_->running()) << "the headless sway did not start";
    ::setenv("WAYLAND_DISPLAY", sway_->socket().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", sway_->client_runtime().c_str(), 1);
    ::unsetenv("DISPLAY");
    clipboard_ = WaylandDataControlClipboard::open();
    ASSERT_TRUE(clipboard_) << "sway offered no data control";
  }

  std::optional<testing::HeadlessSway> sway_;
  std::unique_ptr<WaylandDataControlClipboard> clipboard_;
};

TEST_F(WaylandDataControlClipboardTest, WhatTheProgramCopiesWithoutTheFocusIsWhatANativeProgramPastes) {
  struct Case {
    const char* name;
    std::string text;
    bool private_write;
  };
  const Case cases[] = {
      {"plain", "Claim 4471 approved", false},
      {"characters beyond ASCII", "Roof damage — 1 200 € paid", true},
      {"several lines", "Dear Ms Park,\nyour claim is approved.\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t before = clipboard_->change_count();
    ASSERT_TRUE(clipboard_->write_text(c.text, c.private_write));
    EXPECT_GT(clipboard_->change_count(), before);
    const auto handed = clipboard_->text_handovers();
    ASSERT_TRUE(handed);
    EXPECT_EQ(native_output("wl-paste --no-newline"), c.text);
    // The paste counts as the text handed over (which a paste waits for before the clipboard goes
    // back); a look at the types does not.
    EXPECT_TRUE(eventually([&] { return clipboard_->text_handovers() == *handed + 1; }, 5s));
    const auto types = native_output("wl-paste --list-types");
    ASSERT_TRUE(types);
    EXPECT_EQ(clipboard_->text_handovers(), *handed + 1);
    EXPECT_NE(types->find("text/plain;charset=utf-8\n"), std::string::npos) << *types;
    // Clipboard managers leave a private write out of their history.
    EXPECT_EQ(types->find(std::string(kPrivateMarkerType)) != std::string::npos, c.private_write) << *types;
    EXPECT_EQ(clipboard_->read_text(2s), c.text);
  }
}

TEST_F(WaylandDataControlClipboardTest, ReadsWhatAnotherProgramCopiedAndPutsItBackExactly) {
  // A fresh seat's clipboard is empty.
  EXPECT_EQ(clipboard_->read_text(2s), std::unexpected(std::string("The clipboard holds no text.")));
  const auto empty = clipboard_->snapshot(1s);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->items.empty());

  const std::int64_t before = clipboard_->change_count();
  ASSERT_TRUE(native_copy("application/x-claim-note", "Policy 42, roof"));
  ASSERT_TRUE(eventually([&] { return clipboard_->change_count() > before; }, 10s))
      << "the other program's copy was never seen";
  const auto saved = clipboard_->snapshot(1s);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->not_kept.empty());
  ASSERT_EQ(saved->items.size(), 1u);
  EXPECT_EQ(saved->items.front(), (ClipboardItem{{"application/x-claim-note", "Policy 42, roof"}}));
  EXPECT_EQ(clipboard_->read_text(2s), std::unexpected(std::string("The clipboard holds no text.")));

  // A paste's own text, then the user's copy put back under its own type.
  ASSERT_TRUE(clipboard_->write_text("Dictated text", true));
  EXPECT_EQ(native_output("wl-paste --no-newline"), "Dictated text");
  ASSERT_TRUE(clipboard_->restore(saved->items));
  EXPECT_EQ(native_output("wl-paste --list-types"), "application/x-claim-note\n");
  EXPECT_EQ(native_output("wl-paste --no-newline --type application/x-claim-note"), "Policy 42, roof");

  // An empty clipboard is put back as empty.
  ASSERT_TRUE(clipboard_->restore({}));
  EXPECT_EQ(clipboard_->read_text(2s), std::unexpected(std::string("The clipboard holds no text.")));
}

// A text past the save's bound is never read whole for a placeholder, as a snapshot never reads a
// type whole: the reading stops at the bound.
TEST_F(WaylandDataControlClipboardTest, ATextPastTheBoundIsNotReadWhole) {
  const std::int64_t before = clipboard_->change_count();
  const std::string past_the_bound = std::to_string(kClipboardSaveBound + 1024 * 1024);
  ASSERT_EQ(std::system(("head -c " + past_the_bound +
                         " /dev/zero | tr '\\0' x | timeout 30 wl-copy --type text/plain >/dev/null 2>&1")
                            .c_str()),
            0);
  ASSERT_TRUE(eventually([&] { return clipboard_->change_count() > before; }, 10s))
      << "the other program's copy was never seen";
  EXPECT_FALSE(clipboard_->read_text(10s).has_value());
}

TEST_F(WaylandDataControlClipboardTest, ACompositorThatWentAwayFailsEveryCallAtOnce) {
  ASSERT_TRUE(clipboard_->write_text("Before the end", false));
  sway_->stop();
  ASSERT_TRUE(eventually([&] { return clipboard_->change_count() == -1; }, 10s))
      << "the lost connection was never noticed";
  EXPECT_FALSE(clipboard_->write_text("After the end", false));
  EXPECT_FALSE(clipboard_->restore({}));
  EXPECT_FALSE(clipboard_->snapshot(1s));
  EXPECT_FALSE(clipboard_->read_text(2s));
}

}  // namespace
}  // namespace ferrowhistle::platform

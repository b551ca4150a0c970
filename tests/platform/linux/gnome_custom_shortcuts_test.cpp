// Custom shortcuts added to GNOME's settings, on GSettings' keyfile back end with the two schemas
// (same ids and keys as GNOME's) compiled here into a private folder. What was stored is read back
// by a separate `gsettings` process, as the desktop would read it.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "platform/linux/gnome_custom_shortcuts.h"
#include "platform/shortcut_command_line.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "support/temp_folder.h"

namespace ferrowhistle::platform {
namespace {

constexpr const char* kSchemas = R"xml(<schemalist>
  <schema id="org.gnome.settings-daemon.plugins.media-keys" path="/org/gnome/settings-daemon/plugins/media-keys/">
    <key name="custom-keybindings" type="as"><default>[]</default></key>
  </schema>
  <schema id="org.gnome.settings-daemon.plugins.media-keys.custom-keybinding">
    <key name="name" type="s"><default>''</default></key>
    <key name="command" type="s"><default>''</default></key>
    <key name="binding" type="s"><default>''</default></key>
  </schema>
</schemalist>
)xml";
constexpr const char* kFolder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
constexpr const char* kEntrySchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";

// The settings store of the whole test program: GSettings reads where its schemas are once.
class SettingsStore : public ::testing::Environment {
 public:
  void SetUp() override {
    const auto schemas = folder_.path() / "schemas";
    std::filesystem::create_directories(schemas);
    std::ofstream(schemas / "media-keys.gschema.xml") << kSchemas;
    const std::string compile = "glib-compile-schemas '" + schemas.string() + "'";
    ASSERT_EQ(std::system(compile.c_str()), 0);
    ::setenv("GSETTINGS_SCHEMA_DIR", schemas.c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ::setenv("XDG_CONFIG_HOME", (folder_.path() / "config").c_str(), 1);
  }

 private:
  test::TempFolder folder_;
};

[[maybe_unused]] auto* const kStore = ::testing::AddGlobalTestEnvironment(new SettingsStore);

// `gsettings get` in a process of its own; nothing when it failed.
std::optional<std::string> stored(const std::string& schema, const std::string& key) {
  FILE* pipe = ::popen(("gsettings get '" + schema + "' '" + key + "' 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[1024];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::optional<std::string> stored_entry(const std::string& path, const std::string& key) {
  return stored(std::string(kEntrySchema) + ":" + path, key);
}

void set_entry(const std::string& path, const char* name, const char* command, const char* binding) {
  GSettings* entry = g_settings_new_with_path(kEntrySchema, path.c_str());
  g_settings_set_string(entry, "name", name);
  g_settings_set_string(entry, "command", command);
  g_settings_set_string(entry, "binding", binding);
  g_object_unref(entry);
}

void set_list(const std::vector<std::string>& paths) {
  std::vector<const gchar*> all;
  for (const auto& path : paths) all.push_back(path.c_str());
  all.push_back(nullptr);
  GSettings* list = g_settings_new("org.gnome.settings-daemon.plugins.media-keys");
  g_settings_set_strv(list, "custom-keybindings", all.data());
  g_object_unref(list);
  g_settings_sync();
}

class GnomeCustomShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts from an empty list, with none of the program's paths left over.
    for (const char* slug : {"start-and-stop-dictation", "quick-recall"}) {
      for (const char* n : {"", "-2", "-3"}) {
        GSettings* entry =
            g_settings_new_with_path(kEntrySchema, (std::string(kFolder) + "ferrowhistle-" + slug + n + "/").c_str());
        for (const char* key : {"name", "command", "binding"}) g_settings_reset(entry, key);
        g_object_unref(entry);
      }
    }
    set_list({});
    shortcuts_ = GnomeCustomShortcuts::open("ubuntu:GNOME");
    ASSERT_TRUE(shortcuts_);
  }

  std::unique_ptr<GnomeCustomShortcuts> shortcuts_;
  const std::vector<CustomShortcut> program_ = program_custom_shortcuts(
      "'/opt/claims tools/ferrowhistle' --toggle-recording", "/usr/bin/ferrowhistle --quick-recall");
};

TEST_F(GnomeCustomShortcutsTest, BothAreAddedWhereTheDesktopReadsThem) {
  const auto added = shortcuts_->add(program_);
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(*added, (std::vector<CustomShortcutAdded>{
                        {"Start and stop dictation", CustomShortcutAdded::Outcome::Added, "Ctrl+Shift+Space", ""},
                        {"Quick Recall", CustomShortcutAdded::Outcome::Added, "Ctrl+Shift+V", ""}}));
  const std::string recording = std::string(kFolder) + "ferrowhistle-start-and-stop-dictation/";
  const std::string recall = std::string(kFolder) + "ferrowhistle-quick-recall/";
  EXPECT_EQ(stored("org.gnome.settings-daemon.plugins.media-keys", "custom-keybindings"),
            "['" + recording + "', '" + recall + "']");
  EXPECT_EQ(stored_entry(recording, "name"), "'Start and stop dictation'");
  EXPECT_EQ(stored_entry(recording, "command"), "\"'/opt/claims tools/ferrowhistle' --toggle-recording\"");
  EXPECT_EQ(stored_entry(recording, "binding"), "'<Control><Shift>space'");
  EXPECT_EQ(stored_entry(recall, "command"), "'/usr/bin/ferrowhistle --quick-recall'");
  EXPECT_EQ(stored_entry(recall, "binding"), "'<Control><Shift>v'");
  EXPECT_EQ(added_shortcuts_sentence(*added),
            "Added to your desktop's custom shortcuts: \u201cStart and stop dictation\u201d on Ctrl+Shift+Space and "
            "\u201cQuick Recall\u201d on Ctrl+Shift+V.");
}

TEST_F(GnomeCustomShortcutsTest, TheUsersOwnEntriesAreNeverChanged) {
  // The user's terminal has the dictation key already; a left-over entry (not in the list) sits
  // where Quick Recall would go.
  const std::string terminal = std::string(kFolder) + "custom0/";
  const std::string left_over = std::string(kFolder) + "ferrowhistle-quick-recall/";
  set_entry(terminal, "Terminal", "gnome-terminal", "<control><shift>SPACE");
  set_entry(left_over, "Old notes", "old-notes", "");
  set_list({terminal});

  const auto added = shortcuts_->add(program_);
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(
      *added,
      (std::vector<CustomShortcutAdded>{
          {"Start and stop dictation", CustomShortcutAdded::Outcome::AddedWithoutKey, "Ctrl+Shift+Space", "Terminal"},
          {"Quick Recall", CustomShortcutAdded::Outcome::Added, "Ctrl+Shift+V", ""}}));
  const std::string recording = std::string(kFolder) + "ferrowhistle-start-and-stop-dictation/";
  const std::string recall = std::string(kFolder) + "ferrowhistle-quick-recall-2/";
  EXPECT_EQ(stored("org.gnome.settings-daemon.plugins.media-keys", "custom-keybindings"),
            "['" + terminal + "', '" + recording + "', '" + recall + "']");
  EXPECT_EQ(stored_entry(recording, "binding"), "''");
  EXPECT_EQ(stored_entry(terminal, "command"), "'gnome-terminal'");
  EXPECT_EQ(stored_entry(terminal, "binding"), "'<control><shift>SPACE'");
  EXPECT_EQ(stored_entry(left_over, "command"), "'old-notes'");
  EXPECT_EQ(added_shortcuts_sentence(*added),
            "Added to your desktop's custom shortcuts: \u201cQuick Recall\u201d on Ctrl+Shift+V. \u201cStart and stop "
            "dictation\u201d was added without a key, because Ctrl+Shift+Space is already \u201cTerminal\u201d: choose "
            "a key for it in your desktop's keyboard settings.");

  // Asked again: nothing is added twice.
  const auto again = shortcuts_->add(program_);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again,
            (std::vector<CustomShortcutAdded>{
                {"Start and stop dictation", CustomShortcutAdded::Outcome::AlreadyThere, "Ctrl+Shift+Space", ""},
                {"Quick Recall", CustomShortcutAdded::Outcome::AlreadyThere, "Ctrl+Shift+V", ""}}));
  EXPECT_EQ(stored("org.gnome.settings-daemon.plugins.media-keys", "custom-keybindings"),
            "['" + terminal + "', '" + recording + "', '" + recall + "']");
  EXPECT_EQ(added_shortcuts_sentence(*again),
            "\u201cStart and stop dictation\u201d was there already. \u201cQuick Recall\u201d was there already.");
}

// Entries an earlier version added run the program itself; they move to the client beside it, and
// to its link in the install's "bin" folder once there is one. The user's own entries, and the
// program's entries the user changed since, stay as they are.
TEST_F(GnomeCustomShortcutsTest, TheProgramsOwnEntriesMoveToTheClientAndNothingElseChanges) {
  const test::TempFolder install;
  const std::filesystem::path program = install.path() / "claims tools" / "ferrowhistle";
  std::filesystem::create_directories(program.parent_path());
  const auto old_toggle = program_command_line(program, kToggleRecordingArgument);
  const auto old_recall = program_command_line(program, kQuickRecallArgument);
  ASSERT_TRUE(shortcuts_->add(program_custom_shortcuts(old_toggle, old_recall)));
  const std::string recording = std::string(kFolder) + "ferrowhistle-start-and-stop-dictation/";
  const std::string recall = std::string(kFolder) + "ferrowhistle-quick-recall/";
  // The user gave Quick Recall another key, which stays; a terminal of the user's own runs the
  // same command line at a path of its own.
  set_entry(recall, "Quick Recall", old_recall.c_str(), "<Super>r");
  const std::string users = std::string(kFolder) + "custom0/";
  set_entry(users, "Mine", old_toggle.c_str(), "<Super>d");
  set_list({recording, recall, users});

  // Without the client beside the program nothing moves.
  auto moved = move_program_shortcuts_to_client(*shortcuts_, program);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_TRUE(moved->empty());
  EXPECT_EQ(stored_entry(recording, "command"), "\"" + old_toggle + "\"");

  std::ofstream(client_beside(program)) << "#!/bin/sh\n";
  std::filesystem::permissions(client_beside(program), std::filesystem::perms::owner_all);
  moved = move_program_shortcuts_to_client(*shortcuts_, program);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(*moved, (std::vector<std::string>{"Start and stop dictation", "Quick Recall"}));
  const std::string client = "'" + client_beside(program).string() + "'";
  EXPECT_EQ(stored_entry(recording, "command"), "\"" + client + " --toggle-recording\"");
  EXPECT_EQ(stored_entry(recording, "binding"), "'<Control><Shift>space'");
  EXPECT_EQ(stored_entry(recall, "command"), "\"" + client + " --quick-recall\"");
  EXPECT_EQ(stored_entry(recall, "binding"), "'<Super>r'");
  EXPECT_EQ(stored_entry(users, "command"), "\"" + old_toggle + "\"");

  // A command the user changed is theirs now; moving again changes nothing.
  set_entry(recording, "Start and stop dictation", "my-wrapper --toggle-recording", "<Control><Shift>space");
  moved = move_program_shortcuts_to_client(*shortcuts_, program);
  ASSERT_TRUE(moved);
  EXPECT_TRUE(moved->empty());
  EXPECT_EQ(stored_entry(recording, "command"), "'my-wrapper --toggle-recording'");

  // Once the install links the client from its "bin" folder, the client's entries name that link.
  std::filesystem::create_directories(install.path() / "bin");
  std::filesystem::create_symlink(client_beside(program), install.path() / "bin" / "ferrowhistle-ctl");
  moved = move_program_shortcuts_to_client(*shortcuts_, program);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(*moved, std::vector<std::string>{"Quick Recall"});
  EXPECT_EQ(stored_entry(recall, "command"),
            "'" + (install.path() / "bin" / "ferrowhistle-ctl").string() + " --quick-recall'");
  EXPECT_EQ(stored_entry(recording, "command"), "'my-wrapper --toggle-recording'");
  EXPECT_EQ(stored_entry(users, "command"), "\"" + old_toggle + "\"");
}

TEST(GnomeCustomShortcutsDesktopTest, OnlyAGnomeDesktopOffersThem) {
  const struct {
    const char* desktop;
    bool offered;
  } cases[] = {{"GNOME", true}, {"ubuntu:GNOME", true}, {"KDE", false}, {"GNOME-Flashback-X", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desktop);
    EXPECT_EQ(GnomeCustomShortcuts::open(c.desktop) != nullptr, c.offered);
  }
}

}  // namespace
}  // namespace ferrowhistle::platform

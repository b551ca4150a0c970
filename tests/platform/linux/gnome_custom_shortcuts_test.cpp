// Custom shortcuts added to GNOME's settings, on GSettings' keyfile back end with the two schemas
// (same ids and keys as GNOME's) compiled here into a private folder. The user's own entries are
// written, and what was stored is read back, by separate `gsettings` processes, as the desktop
// would write and read them.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "platform/linux/gnome_custom_shortcuts.h"
#include "platform/shortcut_command_line.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "platform/linux/glib_handles.h"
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

// `gsettings set` in a process of its own; takes `value`.
void store(const std::string& schema, const char* key, GVariant* value) {
  const glib::String text(g_variant_print(g_variant_ref_sink(value), FALSE));
  g_variant_unref(value);
  const gchar* argv[] = {"gsettings", "set", schema.c_str(), key, text.get(), nullptr};
  gint status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                           nullptr, &status, nullptr));
  ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << key << " = " << text.get();
}

void set_entry(const std::string& path, const char* name, const char* command, const char* binding) {
  const std::string entry = std::string(kEntrySchema) + ":" + path;
  store(entry, "name", g_variant_new_string(name));
  store(entry, "command", g_variant_new_string(command));
  store(entry, "binding", g_variant_new_string(binding));
}

void set_list(const std::vector<std::string>& paths) {
  std::vector<const gchar*> all;
  for (const auto& path : paths) all.push_back(path.c_str());
  store("org.gnome.settings-daemon.plugins.media-keys", "custom-keybindings",
        g_variant_new_strv(all.data(), static_cast<gssize>(all.size())));
}

std::vector<std::string> stored_list() {
  const glib::Variant list(
      g_variant_parse(G_VARIANT_TYPE_STRING_ARRAY,
                      stored("org.gnome.settings-daemon.plugins.media-keys", "custom-keybindings").value_or("").c_str(),
                      nullptr, nullptr, nullptr));
  std::vector<std::string> paths;
  if (!list) return paths;
  gsize count = 0;
  const gchar** listed = g_variant_get_strv(list.get(), &count);
  paths.assign(listed, listed + count);
  g_free(listed);
  return paths;
}

// Where GSettings' keyfile back end keeps every setting.
std::filesystem::path keyfile_path() {
  return std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "glib-2.0" / "settings" / "keyfile";
}

class GnomeCustomShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts from an empty store, with none of the program's paths left over.
    std::filesystem::remove(keyfile_path());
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

// The program adds them from a worker thread while its main loop runs, where the settings store
// every GSettings of the process shares reads its file again each time the file changes: a read
// between two writes put the file back as it was and dropped the writes since.
TEST_F(GnomeCustomShortcutsTest, EntriesAddedWhileTheMainLoopRunsAreAllStored) {
  constexpr int kAdds = 30;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::set<std::string> commands;
  std::thread adder([&] {
    for (int n = 0; n < kAdds; ++n) {
      const std::string toggle = "toggle " + std::to_string(n);
      const std::string recall = "recall " + std::to_string(n);
      const auto added = shortcuts_->add(program_custom_shortcuts(toggle, recall));
      EXPECT_TRUE(added) << added.error();
      commands.insert({toggle, recall});
    }
    g_main_loop_quit(loop);
  });
  g_main_loop_run(loop);
  adder.join();
  g_main_loop_unref(loop);

  const std::vector<std::string> listed = stored_list();
  EXPECT_EQ(listed.size(), commands.size());
  // The entries' commands as the settings file holds them, each under its path as a group.
  GKeyFile* file = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(file, keyfile_path().c_str(), G_KEY_FILE_NONE, nullptr));
  std::set<std::string> stored_commands;
  for (const std::string& path : listed) {
    const std::string group = path.substr(1, path.size() - 2);
    const glib::String text(g_key_file_get_value(file, group.c_str(), "command", nullptr));
    const glib::Variant command(text ? g_variant_parse(G_VARIANT_TYPE_STRING, text.get(), nullptr, nullptr, nullptr)
                                     : nullptr);
    if (command) stored_commands.insert(g_variant_get_string(command.get(), nullptr));
  }
  g_key_file_free(file);
  EXPECT_EQ(stored_commands, commands);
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

// The commands that no family test calls successfully, each called once with valid arguments on a
// real database in a temporary home, so that the harness holds their answers to the declared
// types. Left out: restart_after_update ends the process when it succeeds, and
// set_windows_engine_force_cpu always refuses; initialize_engine and change_global_shortcut answer
// null, which the engine start's and the shortcut's own tests check with the model and the
// shortcut facility.
#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "commands/registry.h"
#include "platform/custom_shortcuts.h"
#include "platform/display_session.h"
#include "platform/process.h"
#include "services/database/database.h"
#include "support/command_harness.h"
#include "support/database_fixture.h"
#include "support/platform/memory_global_shortcuts.h"
#include "support/platform/memory_open_folder.h"
#include "support/platform/memory_secret_store.h"
#include "support/scoped_env.h"

namespace ferrowhistle::commands {
namespace {

void register_every_family(CommandRegistry& registry) { registry = build_command_registry(); }

namespace fs = std::filesystem;
using nlohmann::json;

class AnswerShapesTest : public ::testing::Test {
 protected:
  AnswerShapesTest() {
    fs::create_directories(temp_.path() / "home");
    harness_.state().db->set(
        std::shared_ptr<database::Database>(database::testing::open_fresh(temp_.path() / "db.sqlite")));
  }

  json ok(const std::string& name, json args = json::object()) {
    return json::parse(harness_.ok(name, std::move(args)));
  }

  database::testing::TempFolder temp_;
  test::ScopedEnv home_{"HOME", (temp_.path() / "home").string()};
  test::ScopedEnv data_{"XDG_DATA_HOME", (temp_.path() / "data").string()};
  test::ScopedEnv config_{"XDG_CONFIG_HOME", (temp_.path() / "config").string()};
  test::ScopedEnv state_{"XDG_STATE_HOME", (temp_.path() / "state").string()};
  platform::MemorySecretStore secrets_;
  platform::MemoryFolderOpener folders_;
  testing::CommandHarness harness_{register_every_family, {.folders = &folders_, .secrets = &secrets_}};
};

TEST_F(AnswerShapesTest, CommandsWithoutFamilyTestsAnswerTheDeclaredShape) {
  // In order: the later calls find what the earlier ones made.
  const std::pair<const char*, json> calls[] = {
      {"set_idle_unload_enabled", {{"enabled", true}}},
      {"set_legal_citations_enabled", {{"enabled", true}}},
      {"set_auto_paste_enabled", {{"enabled", false}}},
      {"check_startup_accessibility", {{"onboardingComplete", true}}},
      {"get_hotkey_conflicts", json::object()},
      {"get_desktop_session", json::object()},
      {"get_windows_engine_status", json::object()},
      {"retry_windows_engine_download", json::object()},
      {"reload_engine_hotwords", json::object()},
      {"store_previous_app", json::object()},
      {"show_overlay", json::object()},
      {"get_speech_model_status", json::object()},
      {"get_engine_speed", json::object()},
      {"reveal_models_folder", json::object()},
      {"ensure_preloaded_dictionary", {{"category", "insurance"}}},
      {"get_dictionary_corrections", json::object()},
      {"refresh_recognition_context", json::object()},
      {"create_vocab_set", {{"name", "Claims desk"}}},
      {"set_vocab_set_active", {{"name", "Claims desk"}, {"active", false}}},
      {"list_vocab_sets", json::object()},
      {"delete_vocab_set", {{"name", "Claims desk"}}},
      {"set_automatic_backup_enabled", {{"enabled", true}}},
      {"set_backup_settings", {{"settings", {{"settings", {{"theme", "dark"}}}, {"appModes", json::array()}}}}},
      {"default_export_path", json::object()},
  };
  std::map<std::string, json> answers;
  for (const auto& [name, args] : calls) answers[name] = ok(name, args);

  const std::string made = ok("create_backup").get<std::string>();
  answers["reveal_backup_folder"] = ok("reveal_backup_folder");
  answers["discard_backup_preview"] = ok("discard_backup_preview");
  answers["preview_backup"] = ok("preview_backup", {{"backupPath", made}});
  answers["restore_backup"] = ok("restore_backup", {{"backupPath", made}});

  // The lists and the free-form settings had something in them for the check to look at.
  EXPECT_FALSE(answers["get_dictionary_corrections"].empty());
  EXPECT_FALSE(answers["list_vocab_sets"].empty());
  EXPECT_EQ(answers["restore_backup"]["settings"]["settings"]["theme"], "dark");
}

// A launcher that finds the program but cannot start it.
class RefusingLauncher final : public platform::ProgramLauncher {
 public:
  std::expected<std::filesystem::path, std::string> current_executable() const override {
    return std::filesystem::path("/opt/ferrowhistle/bin/ferrowhistle");
  }
  std::expected<void, std::string> relaunch(const std::filesystem::path&) const override {
    return std::unexpected(std::string("Permission denied"));
  }
};

TEST_F(AnswerShapesTest, ARestartThatCannotStartTheProgramSaysSoAndKeepsRunning) {
  RefusingLauncher launcher;
  testing::CommandHarness harness{register_every_family, {.launcher = &launcher}};
  EXPECT_EQ(harness.failed("restart_after_update"),
            "Ferrowhistle could not start itself again; quit it and start it yourself to finish the update.");
}

// What the start has for the user is told once: the next ask finds nothing.
TEST_F(AnswerShapesTest, StartNoticesAreTakenOnce) {
  testing::CommandHarness harness{register_every_family};
  harness.state().start_notices->lock()->push_back("The update was undone.");
  EXPECT_EQ(harness.ok("take_start_notices"), R"(["The update was undone."])");
  EXPECT_EQ(harness.ok("take_start_notices"), "[]");
}

// The desktop's custom shortcuts, recording what it was asked to add.
class RecordingCustomShortcuts final : public platform::CustomShortcuts {
 public:
  std::expected<std::vector<platform::CustomShortcutAdded>, std::string> add(
      const std::vector<platform::CustomShortcut>& shortcuts) override {
    asked = shortcuts;
    return std::vector<platform::CustomShortcutAdded>{
        {"Start and stop dictation", platform::CustomShortcutAdded::Outcome::Added, "Ctrl+Shift+Space", ""},
        {"Quick Recall", platform::CustomShortcutAdded::Outcome::AlreadyThere, "Ctrl+Shift+V", ""}};
  }
  std::expected<std::vector<std::string>, std::string> move_commands(
      const std::vector<platform::CommandMove>&) override {
    return std::vector<std::string>{};
  }
  std::vector<platform::CustomShortcut> asked;
};

TEST_F(AnswerShapesTest, TheDesktopsCustomShortcutsGetTheProgramsCommandLinesWhereOffered) {
  EXPECT_EQ(ok("get_desktop_session")["can_add_shortcuts"], false);
  EXPECT_EQ(harness_.failed("add_desktop_shortcuts"),
            "Your desktop has no custom shortcut settings Ferrowhistle can add to.");

  RefusingLauncher launcher;
  RecordingCustomShortcuts desktop;
  testing::CommandHarness offered{register_every_family, {.launcher = &launcher, .custom_shortcuts = &desktop}};
  EXPECT_EQ(json::parse(offered.ok("get_desktop_session"))["can_add_shortcuts"], true);
  EXPECT_EQ(json::parse(offered.ok("add_desktop_shortcuts")),
            "Added to your desktop's custom shortcuts: \u201cStart and stop dictation\u201d on Ctrl+Shift+Space. "
            "\u201cQuick Recall\u201d was there already.");
  ASSERT_EQ(desktop.asked.size(), 2u);
  EXPECT_EQ(desktop.asked[0].command, "/opt/ferrowhistle/bin/ferrowhistle-ctl --toggle-recording");
  EXPECT_EQ(desktop.asked[0].binding, "<Control><Shift>space");
  EXPECT_EQ(desktop.asked[1].command, "/opt/ferrowhistle/bin/ferrowhistle-ctl --quick-recall");
  EXPECT_EQ(desktop.asked[1].binding, "<Control><Shift>v");
}

// What makes the dictation shortcut fire, as the pages word it: the program's own chord only where
// the session passes it keys (X11); the desktop's portal or its shortcut settings where they run
// it; otherwise a command the user binds.
TEST_F(AnswerShapesTest, TheSessionSaysWhatRunsTheShortcut) {
  EXPECT_EQ(ok("get_desktop_session")["shortcut_route"], "command") << "no shortcut facility at all";
  for (const auto session : {platform::DisplaySession::X11, platform::DisplaySession::Wayland}) {
    platform::MemoryGlobalShortcuts shortcuts;
    testing::CommandHarness with_shortcuts{register_every_family, {.shortcuts = &shortcuts, .session = session}};
    const bool x11 = session == platform::DisplaySession::X11;
    const std::pair<platform::ShortcutRunner, std::string> cases[] = {
        {platform::ShortcutRunner::Program, x11 ? "chord" : "command"},
        {platform::ShortcutRunner::DesktopPortal, "desktop_portal"},
        {platform::ShortcutRunner::DesktopSettings, "desktop_settings"},
        {platform::ShortcutRunner::Nobody, "command"},
    };
    for (const auto& [runner, route] : cases) {
      SCOPED_TRACE(std::string(platform::session_key(session)) + " " + route);
      shortcuts.run_by(runner);
      const auto answer = json::parse(with_shortcuts.ok("get_desktop_session"));
      EXPECT_EQ(answer["shortcut_route"], route);
      EXPECT_EQ(answer["session"], platform::session_key(session));
    }
  }
}

}  // namespace
}  // namespace ferrowhistle::commands

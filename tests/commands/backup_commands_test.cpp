// The backup commands as the backup view calls them, with the keys in a memory store and the home
// and data folders pointed at a temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/families.h"
#include "services/database/database.h"
#include "support/command_harness.h"
#include "support/database_fixture.h"
#include "support/platform/memory_secret_store.h"
#include "support/scoped_env.h"

namespace ferrowhistle::commands {
namespace {

namespace fs = std::filesystem;

// Member order carries the setup: the folder exists before the variables that point into it, and
// those are set before the harness is built. The harness is destroyed first, then the variables
// are restored.
class BackupCommands : public ::testing::Test {
 protected:
  BackupCommands() {
    fs::create_directories(temp.path() / "home");
    fs::create_directories(temp.path() / "data");
  }

  // Kept out of the constructor so that a test can first see how the commands behave without a
  // database.
  void open_database() {
    harness.state().db->set(
        std::shared_ptr<database::Database>(database::testing::open_fresh(temp.path() / "db.sqlite")));
  }

  // Parsed as ordered JSON because the plain type sorts members by key, which would hide the order
  // being tested.
  nlohmann::ordered_json status() { return nlohmann::ordered_json::parse(harness.ok("get_sync_status")); }

  // The answer is one string with a bar in the middle: the last success before it and the last
  // failure after it, either side empty when there is none.
  std::string activity() { return nlohmann::json::parse(harness.ok("get_backup_activity")).get<std::string>(); }

  database::testing::TempFolder temp;
  test::ScopedEnv home{"HOME", (temp.path() / "home").string()};
  test::ScopedEnv data{"XDG_DATA_HOME", (temp.path() / "data").string()};
  platform::MemorySecretStore secrets;
  testing::CommandHarness harness{register_backup_commands, {.secrets = &secrets}};
};

TEST_F(BackupCommands, StatusMembersKeepTheirOrder) {
  open_database();
  // One backup is made first so that the count is 1 and the status describes a folder in use.
  ASSERT_TRUE(harness.call("create_backup").ok);
  const auto answer = status();
  std::vector<std::string> names;
  for (const auto& [name, value] : answer.items()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"is_available", "backup_path", "last_backup", "backup_count",
                                             "password_protected", "last_error", "last_error_at", "password_error",
                                             "folder_custom"}));
  EXPECT_EQ(answer["is_available"], true);
  EXPECT_EQ(answer["backup_path"], (temp.path() / "home" / "Ferrowhistle").string());
  EXPECT_EQ(answer["backup_count"], 1);
  EXPECT_EQ(answer["folder_custom"], false);
}

TEST_F(BackupCommands, ActivityNamesTheLastSuccessAndTheLastFailure) {
  EXPECT_EQ(activity(), "|");
  // Without a database the manual backup fails before anything is recorded.
  EXPECT_EQ(harness.failed("create_backup"), "Database not initialized");
  EXPECT_EQ(activity(), "|");

  open_database();
  const std::string file = nlohmann::json::parse(harness.ok("create_backup")).get<std::string>();
  EXPECT_TRUE(fs::exists(file));
  const std::string after_success = activity();
  ASSERT_TRUE(after_success.ends_with("|")) << after_success;
  // The success side begins with the time's year, so "20" shows that a time was written without
  // fixing which one.
  EXPECT_TRUE(after_success.starts_with("20")) << after_success;

  // A store that keeps no new key leaves only the machine key: refused, recorded, and the
  // success's time stays in front of the bar.
  secrets.set("shared-encryption-key", "not a key");
  secrets.fail_writes(true);
  const std::string failure = harness.failed("create_backup");
  EXPECT_EQ(failure,
            "The backup key could not be read. Unlock the secret store or restart Ferrowhistle and try again.");
  const std::string after_failure = activity();
  // The earlier text ends in the bar, so starting with it proves that the success time is
  // unchanged, and the greater length proves that a failure time was added behind the bar.
  EXPECT_TRUE(after_failure.starts_with(after_success)) << after_failure;
  EXPECT_GT(after_failure.size(), after_success.size());
  EXPECT_EQ(status()["last_error"], failure);
}

TEST_F(BackupCommands, ExportGoesOnlyToTheUsersOwnFolders) {
  open_database();
  const fs::path downloads = temp.path() / "home" / "Downloads";
  fs::create_directories(downloads);
  // The folder "nowhere" does not exist inside an allowed one. The export must refuse and must not
  // create it on the way.
  const fs::path missing = downloads / "nowhere" / "out.qzb";
  EXPECT_EQ(harness.failed("export_transcriptions", {{"exportPath", missing.string()}}),
            "There is no such folder; choose another folder, then save again.");
  EXPECT_FALSE(fs::exists(missing.parent_path()));
  // This folder exists and can be written to, but lies beside the temporary home and not in one of
  // the three permitted folders, so the place alone causes the refusal.
  EXPECT_EQ(harness.failed("export_transcriptions", {{"exportPath", (temp.path() / "out.qzb").string()}}),
            "Save the export in your Downloads, Desktop or Documents folder.");
  EXPECT_FALSE(fs::exists(temp.path() / "out.qzb"));

  const fs::path file = downloads / "out.qzb";
  // The answer is the path written, which is how the caller learns the name when it gave none.
  EXPECT_EQ(nlohmann::json::parse(harness.ok("export_transcriptions", {{"exportPath", file.string()}})), file.string());
  EXPECT_TRUE(fs::exists(file));
  // Without a path the proposed name in Downloads is used.
  const auto proposed = nlohmann::json::parse(harness.ok("export_transcriptions")).get<std::string>();
  EXPECT_EQ(fs::path(proposed).parent_path(), downloads);
  EXPECT_TRUE(fs::exists(proposed));
}

TEST_F(BackupCommands, PasswordOnAndOff) {
  // Seven characters are refused and eight accepted, so the limit is tested on both sides. The
  // status in between shows that the refused password turned nothing on.
  EXPECT_EQ(harness.failed("set_backup_password", {{"password", "1234567"}}),
            "Use a backup password of at least 8 characters.");
  EXPECT_EQ(status()["password_protected"], false);
  EXPECT_EQ(harness.ok("set_backup_password", {{"password", "12345678"}}), "null");
  EXPECT_EQ(status()["password_protected"], true);
  EXPECT_EQ(harness.ok("remove_backup_password"), "null");
  EXPECT_EQ(status()["password_protected"], false);

  // With the store unreadable, setting a password is refused instead of overwriting one that may
  // be there, and the status reports the same text in its own member.
  secrets.fail_reads(true);
  EXPECT_EQ(harness.failed("set_backup_password", {{"password", "12345678"}}),
            "The saved backup password could not be read. Unlock the secret store and try again.");
  EXPECT_EQ(status()["password_error"],
            "The saved backup password could not be read. Unlock the secret store and try again.");
}

// The command still exists but refuses even a folder that is there, so callers get a sentence they
// can show.
TEST_F(BackupCommands, TheBackupFolderCannotBeChosen) {
  EXPECT_EQ(harness.failed("set_backup_folder", {{"folder", "/tmp"}}),
            "Backups go to the folder Ferrowhistle in your home folder; the folder cannot be changed.");
}

}  // namespace
}  // namespace ferrowhistle::commands

// The team pack commands as the pages call them, through the dispatcher, on a real database.
#include <gtest/gtest.h>

#include <fstream>

#include "commands/families.h"
#include "support/command_harness.h"
#include "support/database_fixture.h"
#include "support/log_capture.h"

namespace ferrowhistle::commands {
namespace {

using nlohmann::json;

// Takes a team pack file through the commands that preview, import, list, remove and export it,
// using this text as the file the fixture writes to disk. An import has two steps: preview_pack
// reads the file and answers a hash, which goes back to import_pack with the same path. The
// database slot is empty until open_database fills it. The pack holds one set, one term and one
// shortcut, so the counts in the answers are 1.
constexpr std::string_view kPack =
    R"({"format":"ferrowhistle-pack","version":1,"id":"team-1","name":"Team","created_at":"c",)"
    R"("sets":[{"name":"Words","terms":[{"term":"alpha"}]}],"shortcuts":[{"trigger":"/t","expansion":"T"}]})";

class PackCommandsTest : public ::testing::Test {
 protected:
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // command reads it.
  PackCommandsTest() : pages_(register_pack_commands) { std::ofstream(path_, std::ios::binary) << kPack; }

  void open_database() { pages_.state().db->set(database::testing::open_fresh(temp_.path() / "ferrowhistle.db")); }

  database::testing::TempFolder temp_;
  testing::CommandHarness pages_;
  // Built from temp_, so it must be declared after it.
  std::string path_ = (temp_.path() / "team.fwpack").string();
};

TEST_F(PackCommandsTest, EveryCommandNeedsTheDatabase) {
  EXPECT_EQ(pages_.failed("list_packs"), "Database not initialized");
  EXPECT_EQ(pages_.failed("remove_pack", {{"id", "x"}}), "Database not initialized");
  // The pack file does exist here, so the refusal is about the database and not the path.
  EXPECT_EQ(pages_.failed("preview_pack", {{"path", path_}}), "Database not initialized");
}

TEST_F(PackCommandsTest, PreviewImportListAndRemove) {
  open_database();
  EXPECT_EQ(pages_.ok("list_packs"), "[]");
  const json preview = json::parse(pages_.ok("preview_pack", {{"path", path_}}));
  const json imported =
      json::parse(pages_.ok("import_pack", {{"path", path_}, {"hash", preview["hash"]}, {"switchOn", true}}));
  EXPECT_EQ(imported["pack_id"], "team-1");
  EXPECT_EQ(imported["terms_added"], 1);
  const json listed = json::parse(pages_.ok("list_packs"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["sets"], json({"Words"}));
  EXPECT_EQ(listed[0]["term_count"], 1);
  EXPECT_EQ(listed[0]["shortcut_count"], 1);
  EXPECT_EQ(pages_.ok("remove_pack", {{"id", "team-1"}}), R"({"terms":1,"shortcuts":1,"sets":1})");
  // An empty id gets the same sentence as a pack that is not there.
  EXPECT_EQ(pages_.failed("remove_pack", {{"id", ""}}), "That pack is not imported on this device.");
}

// Only the id makes two files the same pack: a file that takes an imported pack's id under another
// name shows that pack's name in its preview, and its import says in the log what it replaced.
TEST_F(PackCommandsTest, AFileTakingAnImportedPacksIdUnderAnotherName) {
  open_database();
  // The preview is taken before the import, so it still shows the pack about to be replaced.
  const auto import = [&](const std::string& path) {
    const json preview = json::parse(pages_.ok("preview_pack", {{"path", path}}));
    json imported =
        json::parse(pages_.ok("import_pack", {{"path", path}, {"hash", preview["hash"]}, {"switchOn", true}}));
    return std::pair{preview, imported};
  };
  import(path_);
  std::string other(kPack);
  // The 13 characters are the whole "name":"Team" member with its quotes. The id stays team-1,
  // which is what makes this the same pack.
  other.replace(other.find(R"("name":"Team")"), 13, R"("name":"Other")");
  other.replace(other.find("alpha"), 5, "beta");
  const std::string other_path = (temp_.path() / "other.fwpack").string();
  std::ofstream(other_path, std::ios::binary) << other;

  // Starts after the first import, so the log holds only what the second one says.
  testing::LogCapture log;
  const auto [preview, imported] = import(other_path);
  EXPECT_EQ(preview["previous"]["name"], "Team");
  EXPECT_EQ(imported["replaced"], true);
  EXPECT_NE(log.text().find("replaced an earlier pack of another name"), std::string::npos) << log.text();

  // The same pack again is an ordinary replacement.
  log.clear();
  import(other_path);
  // The stored pack is already called Other by now, so no name changes.
  EXPECT_EQ(log.text().find("another name"), std::string::npos) << log.text();
}

TEST_F(PackCommandsTest, ExportRefusesAWrongExtensionFirst) {
  open_database();
  // Appending gives team.fwpack.json, so only the last extension counts. Nothing is chosen to
  // export either, yet the answer is about the extension.
  EXPECT_EQ(pages_.failed("export_pack", {{"path", path_ + ".json"},
                                          {"name", "P"},
                                          {"sets", json::array()},
                                          {"includeUnsorted", false},
                                          {"shortcutIds", json::array()}}),
            "Packs are saved as a .fwpack file.");
}

}  // namespace
}  // namespace ferrowhistle::commands

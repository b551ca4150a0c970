// Where the import dialog opens: the folder of the last picked file while it exists, else Music,
// Downloads or home, in a temporary home with a real database.
#include "services/dictation/import_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>

#include "services/database/meta.h"
#include "support/database_fixture.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace ferrowhistle::dictation {
namespace {

namespace fs = std::filesystem;

class ImportFolderTest : public ::testing::Test {
 protected:
  fs::path home() const { return temp_.path() / "home"; }
  void user_dirs(const std::string& content) {
    fs::create_directories(home() / ".config");
    std::ofstream(home() / ".config" / "user-dirs.dirs") << content;
  }

  test::TempFolder temp_;
  test::ScopedEnv home_{"HOME", (temp_.path() / "home").string()};
  test::ScopedEnv config_{"XDG_CONFIG_HOME", (temp_.path() / "home" / ".config").string()};
};

TEST_F(ImportFolderTest, FirstFolderThatExists) {
  struct Case {
    std::string name;
    std::vector<std::string> made;  // folders under home
    std::optional<std::string> remembered;
    std::string opens;  // under home
  };
  const std::vector<Case> cases = {
      {"music first", {"Music", "Downloads"}, std::nullopt, "Music"},
      {"downloads without music", {"Downloads"}, std::nullopt, "Downloads"},
      {"home without either", {}, std::nullopt, ""},
      {"the last folder used", {"Music", "claims/2026"}, "claims/2026", "claims/2026"},
      {"the last folder gone", {"Music"}, "claims/gone", "Music"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home());
    fs::create_directories(home());
    for (const auto& folder : c.made) fs::create_directories(home() / folder);
    std::optional<fs::path> remembered;
    if (c.remembered) remembered = home() / *c.remembered;
    EXPECT_EQ(import_dialog_folder(remembered), c.opens.empty() ? home() : home() / c.opens);
  }
}

TEST_F(ImportFolderTest, MusicFromTheUserDirectories) {
  fs::create_directories(home() / "Musik");
  fs::create_directories(home() / "Music");
  user_dirs("XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
  EXPECT_EQ(import_dialog_folder(std::nullopt), home() / "Musik");
}

TEST_F(ImportFolderTest, RememberedInTheDatabase) {
  auto db = database::testing::open_fresh(temp_.path() / "library.db");
  EXPECT_EQ(remembered_import_folder(*db), std::nullopt);
  fs::create_directories(home() / "claims");
  ASSERT_TRUE(remember_import_folder(*db, home() / "claims" / "visit.m4a").has_value());
  EXPECT_EQ(remembered_import_folder(*db), home() / "claims");
  // A bare name has no folder to remember: the last one stays.
  ASSERT_TRUE(remember_import_folder(*db, "visit.m4a").has_value());
  EXPECT_EQ(remembered_import_folder(*db), home() / "claims");
}

// Every later dialog reads the stored folder back, so only a folder of a length the system opens,
// there when the file was picked, is kept; anything else leaves the last one in place.
TEST_F(ImportFolderTest, OnlyAFolderOfReasonableLengthIsRemembered) {
  auto db = database::testing::open_fresh(temp_.path() / "library.db");
  fs::create_directories(home() / "claims");
  fs::create_directories(home() / "visits");
  std::ofstream(home() / "notes.txt") << "not a folder";
  ASSERT_TRUE(remember_import_folder(*db, home() / "claims" / "visit.m4a").has_value());
  const struct {
    std::string name;
    fs::path picked;
    fs::path remembered;
  } cases[] = {
      {"seven megabytes of path", home() / std::string(7 * 1024 * 1024, 'x') / "visit.m4a", home() / "claims"},
      {"longer than the system opens", home() / fs::path(std::string(PATH_MAX, 'y')) / "visit.m4a", home() / "claims"},
      {"a folder that is not there", home() / "gone" / "visit.m4a", home() / "claims"},
      {"a file where the folder would be", home() / "notes.txt" / "visit.m4a", home() / "claims"},
      {"a relative folder", fs::path("visits") / "visit.m4a", home() / "claims"},
      {"a folder that is there", home() / "visits" / "visit.m4a", home() / "visits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(remember_import_folder(*db, c.picked).has_value());
    EXPECT_EQ(remembered_import_folder(*db), c.remembered);
  }
}

TEST_F(ImportFolderTest, AnOverlongFolderStoredEarlierIsNotReadBack) {
  auto db = database::testing::open_fresh(temp_.path() / "library.db");
  ASSERT_TRUE(database::set_meta_value(*db, kImportFolderKey, "/" + std::string(7 * 1024 * 1024, 'x')).has_value());
  EXPECT_EQ(remembered_import_folder(*db), std::nullopt);
}

}  // namespace
}  // namespace ferrowhistle::dictation

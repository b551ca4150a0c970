// Where the import dialog opens: the folder of the last picked file while it exists, else Music,
// Downloads or home, in a temporary home with a real database.
#include "services/dictation/import_folder.h"

#include <gtest/gtest.h>

#include <fstream>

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
  ASSERT_TRUE(remember_import_folder(*db, home() / "claims" / "visit.m4a").has_value());
  EXPECT_EQ(remembered_import_folder(*db), home() / "claims");
  // A bare name has no folder to remember: the last one stays.
  ASSERT_TRUE(remember_import_folder(*db, "visit.m4a").has_value());
  EXPECT_EQ(remembered_import_folder(*db), home() / "claims");
}

}  // namespace
}  // namespace ferrowhistle::dictation

#include "shell/web_storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "shell/shell_plugins.h"
#include "support/temp_folder.h"

namespace ferrowhistle::shell {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(WebStorageFolder, IsOneOwnerOnlyFolderInsideTheApplicationData) {
  test::TempFolder temp;
  const fs::path data = temp.path() / "com.ferrowhistle.insurance";
  const auto folder = prepare_web_storage_folder(data);
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, data / "webview");
  EXPECT_EQ(mode_of(*folder), 0700u);

  // A folder left wider by an older build is narrowed.
  ::chmod(folder->c_str(), 0755);
  ASSERT_TRUE(prepare_web_storage_folder(data));
  EXPECT_EQ(mode_of(*folder), 0700u);
}

TEST(StrayWebviewFolder, GoesWithItsEmptyParentsButNothingThatHoldsFiles) {
  test::TempFolder temp;
  const fs::path share = temp.path() / "share";
  const fs::path stray = share / "Ferrowhistle Insurance" / "QtWebEngine" / "com.ferrowhistle.insurance";
  fs::create_directories(stray);
  fs::create_directories(share / "com.ferrowhistle.insurance");
  remove_empty_folders(stray, share);
  EXPECT_FALSE(fs::exists(share / "Ferrowhistle Insurance"));
  EXPECT_TRUE(fs::exists(share));
  EXPECT_TRUE(fs::exists(share / "com.ferrowhistle.insurance"));

  // A parent holding anything else stays, and so does a folder with files in it.
  fs::create_directories(stray);
  std::ofstream(share / "Ferrowhistle Insurance" / "notes.txt") << "kept";
  remove_empty_folders(stray, share);
  EXPECT_FALSE(fs::exists(share / "Ferrowhistle Insurance" / "QtWebEngine"));
  EXPECT_TRUE(fs::exists(share / "Ferrowhistle Insurance" / "notes.txt"));

  fs::create_directories(stray);
  std::ofstream(stray / "user_prefs.json") << "{}";
  remove_empty_folders(stray, share);
  EXPECT_TRUE(fs::exists(stray / "user_prefs.json"));
}

TEST(StrayWebviewFolder, NothingOutsideTheStopFolderIsTouched) {
  test::TempFolder temp;
  const fs::path outside = temp.path() / "elsewhere" / "empty";
  fs::create_directories(outside);
  remove_empty_folders(outside, temp.path() / "share");
  EXPECT_TRUE(fs::exists(outside));
}

TEST(OsPlugin, NamesThePlatformTheWayThePagesDo) { EXPECT_EQ(os_platform(), "linux"); }

}  // namespace
}  // namespace ferrowhistle::shell

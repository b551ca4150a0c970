/*
 * Prepares the web view's storage under a temporary folder and reads the permission bits back from
 * disk, for a fresh folder and for one widened afterwards. It also pins the platform name.
 */
#include "shell/web_storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "shell/shell_plugins.h"
#include "support/temp_folder.h"

namespace ferrowhistle::shell {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  // The mask drops the file type bits. A failed stat leaves the zeroed struct, so 0 comes back and
  // no 0700 check passes.
  return info.st_mode & 0777;
}

TEST(WebStorageFolder, IsOneOwnerOnlyFolderInsideTheApplicationData) {
  test::TempFolder temp;
  const fs::path data = temp.path() / "com.ferrowhistle.insurance";
  const auto folder = prepare_web_storage_folder(data);
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, data / "QtWebEngine" / "webview");
  EXPECT_EQ(mode_of(data / "QtWebEngine"), 0700u);
  EXPECT_EQ(mode_of(*folder), 0700u);

  // A folder left wider is narrowed.
  ::chmod(folder->c_str(), 0755);
  ASSERT_TRUE(prepare_web_storage_folder(data));
  EXPECT_EQ(mode_of(*folder), 0700u);
}

TEST(OsPlugin, NamesThePlatformTheWayThePagesDo) { EXPECT_EQ(os_platform(), "linux"); }

}  // namespace
}  // namespace ferrowhistle::shell

/*
 * Checks the function that creates and returns the private folder for recordings under an optional
 * application data path. Each test works in its own temporary folder and then compares either the
 * resulting permission bits or the exact error text. The error cases take the three failures in
 * turn: no base path, a folder that cannot be created, and a folder whose rights cannot be
 * changed.
 */
#include "services/dictation/untranscribed_takes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_folder.h"

namespace ferrowhistle::dictation {
namespace {

namespace fs = std::filesystem;

// Returns 0 when the path cannot be read, so a missing folder fails the comparison with 0700.
unsigned permissions_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  // The mask drops the file type bits but keeps setuid, setgid and sticky, so a stray special bit
  // would also break the equality.
  return info.st_mode & 07777;
}

TEST(UntranscribedTakesTest, CreatesTheFolderAndItsParentsOwnerOnly) {
  test::TempFolder temp;
  const fs::path app_data = temp.path() / "share" / "bundle";
  const auto folder = untranscribed_takes_dir_in(app_data);
  ASSERT_TRUE(folder.has_value()) << folder.error();
  EXPECT_EQ(*folder, app_data / "Recordings not transcribed");
  EXPECT_TRUE(fs::is_directory(*folder));
  EXPECT_EQ(permissions_of(*folder), 0700u);
}

TEST(UntranscribedTakesTest, NarrowsAFolderThatAlreadyExistedWithWiderRights) {
  test::TempFolder temp;
  const fs::path folder = temp.path() / "Recordings not transcribed";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
  // Confirms the wide starting rights; without this the final 0700 could have been there from the
  // start.
  ASSERT_EQ(permissions_of(folder), 0777u);
  ASSERT_TRUE(untranscribed_takes_dir_in(temp.path()).has_value());
  EXPECT_EQ(permissions_of(folder), 0700u);
}

TEST(UntranscribedTakesTest, ErrorTexts) {
  test::TempFolder temp;
  EXPECT_EQ(untranscribed_takes_dir_in(std::nullopt).error(),
            "no folder to keep the recording in: the home folder is unknown");

  // A file where a parent folder should be.
  std::ofstream(temp.path() / "plain-file") << "x";
  const fs::path blocked = temp.path() / "plain-file" / "bundle";
  EXPECT_EQ(untranscribed_takes_dir_in(blocked).error(),
            "could not create " + (blocked / "Recordings not transcribed").string() + ": Not a directory");

  // The folder exists but its rights cannot be changed (a process folder refuses even root).
  const fs::path linked = temp.path() / "linked";
  fs::create_directory(linked);
  // The link resolves to an existing directory, so creation succeeds and the change of rights is
  // the step that fails.
  fs::create_directory_symlink("/proc/self", linked / "Recordings not transcribed");
  EXPECT_EQ(untranscribed_takes_dir_in(linked).error(),
            "could not make " + (linked / "Recordings not transcribed").string() + " private: Operation not permitted");
}

}  // namespace
}  // namespace ferrowhistle::dictation

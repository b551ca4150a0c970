// The owner-only file store used where no secret service runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/file_secret_store.h"
#include "support/temp_folder.h"

namespace ferrowhistle::platform {
namespace {

namespace fs = std::filesystem;

// lstat examines the entry itself, so a symbolic link is not followed to its target. The mask
// keeps the set-id and sticky bits too, so comparing with 0600 also rules those out.
mode_t permissions(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class FileSecretStoreTest : public ::testing::Test {
 protected:
  // The order of these members matters: folder is built from temp, and store from folder. The
  // folder itself is not created here.
  test::TempFolder temp;
  fs::path folder = temp.path() / "secrets";
  FileSecretStore store{folder};
};

TEST_F(FileSecretStoreTest, AMissingAccountIsNotFoundAndMakesNothing) {
  const SecretRead read = store.find("shared-encryption-key");
  EXPECT_EQ(read.outcome, SecretLookup::NotFound);
  EXPECT_TRUE(read.value.empty());
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(FileSecretStoreTest, ValuesRoundTripInOwnerOnlyFiles) {
  // A folder left open by someone else is closed again on the first write.
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0755);
  ::umask(022);
  // With umask 022 a file created as 0666 would end up 0644, so the 0600 expected below must come
  // from the store.
  ASSERT_TRUE(store.store("shared-encryption-key", std::string(64, 'a')));
  ASSERT_TRUE(store.store("backup-password-keys", R"({"active":false,"keys":[]})"));
  EXPECT_EQ(permissions(folder), 0700u);
  EXPECT_EQ(permissions(folder / "shared-encryption-key"), 0600u);
  EXPECT_EQ(permissions(folder / "backup-password-keys"), 0600u);

  EXPECT_EQ(store.find("shared-encryption-key").value, std::string(64, 'a'));
  ASSERT_TRUE(store.store("shared-encryption-key", std::string(64, 'b')));
  const SecretRead replaced = store.find("shared-encryption-key");
  EXPECT_EQ(replaced.outcome, SecretLookup::Found);
  EXPECT_EQ(replaced.value, std::string(64, 'b'));
  // A second store object on the same folder shows that the value is read from disk, and that
  // replacing the other account left it alone.
  EXPECT_EQ(FileSecretStore(folder).find("backup-password-keys").value, R"({"active":false,"keys":[]})");
  // Only the two account files: no temporary is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

TEST_F(FileSecretStoreTest, AccountNamesCannotReachOutsideTheFolder) {
  // A refused name reads as Error, not NotFound, so it cannot pass for an account with no value
  // yet.
  for (const char* account : {"", "../escape", ".hidden", "a/b"}) {
    EXPECT_FALSE(store.store(account, "x")) << account;
    EXPECT_EQ(store.find(account).outcome, SecretLookup::Error) << account;
  }
  // Joined to the folder unchecked, "../escape" would land here, beside "secrets".
  EXPECT_FALSE(fs::exists(temp.path() / "escape"));
}

}  // namespace
}  // namespace ferrowhistle::platform

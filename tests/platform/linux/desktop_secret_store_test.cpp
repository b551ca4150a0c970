// The store of the backup keys on a private session bus, with a secret service of the test's own
// that comes, goes and hangs: the keys never part ways between the service and the owner-only
// files, and a service that takes calls and never answers holds no one long.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "child_program.h"
#include "platform/linux/desktop_secret_store.h"
#include "support/temp_folder.h"

namespace ferrowhistle::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kDeviceKey = "shared-encryption-key";
const std::string kKey(64, 'a');

class DesktopSecretStoreTest : public ::testing::Test {
 protected:
  void start_service(const std::vector<std::string>& arguments = {}) {
    service_.emplace(FW_SECRET_SERVICE_STANDIN, arguments);
    ASSERT_EQ(service_->first_line(), "ready");
  }
  void end_service() { service_.reset(); }

  testing::PrivateSessionBus bus_;
  test::TempFolder temp_;
  fs::path folder_ = temp_.path() / "secrets";
  std::optional<testing::ChildProgram> service_;
};

// Without a service the files keep the keys; a key kept in a file while no service ran moves into
// the service when one answers at a later start. Once the service keeps the keys, a start where it
// is gone or silent reads them as unreadable (a backup then says so) and makes no key beside them:
// backups made with such a key would not open once the service was back.
TEST_F(DesktopSecretStoreTest, AKeyKeptWhileNoServiceRanMovesIntoTheServiceAndIsNeverMadeAgainBesideIt) {
  ASSERT_TRUE(bus_.running());
  ASSERT_TRUE(make_secret_store(folder_)->store(kDeviceKey, kKey));
  EXPECT_TRUE(fs::exists(folder_ / std::string(kDeviceKey)));

  start_service();
  {
    const auto store = make_secret_store(folder_);
    const SecretRead read = store->find(kDeviceKey);
    EXPECT_EQ(read.outcome, SecretLookup::Found);
    EXPECT_EQ(read.value, kKey);
    EXPECT_FALSE(fs::exists(folder_ / std::string(kDeviceKey))) << "the key is in the service alone";
    EXPECT_EQ(store->find(kDeviceKey).value, kKey);
  }

  end_service();
  const auto without = make_secret_store(folder_);
  EXPECT_EQ(without->find(kDeviceKey).outcome, SecretLookup::Error);
  EXPECT_FALSE(without->store(kDeviceKey, std::string(64, 'b')));
  EXPECT_FALSE(fs::exists(folder_ / std::string(kDeviceKey)));

  start_service({"--silent"});
  EXPECT_EQ(make_secret_store(folder_)->find(kDeviceKey).outcome, SecretLookup::Error);
  EXPECT_FALSE(fs::exists(folder_ / std::string(kDeviceKey)));
}

// A service that owns its name and never answers: the store is made at once (at the program's
// start, on the windows' thread), and a read gives up within seconds rather than the better part
// of a minute.
TEST_F(DesktopSecretStoreTest, AServiceThatNeverAnswersHoldsNoOneLong) {
  ASSERT_TRUE(bus_.running());
  start_service({"--silent"});
  const auto began = Clock::now();
  const auto store = make_secret_store(folder_);
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(1)) << "the start does not wait for the service";
  const SecretRead read = store->find(kDeviceKey);
  EXPECT_EQ(read.outcome, SecretLookup::NotFound) << "no service has kept the keys here: the files are read";
  // Asked again at once, the silent service is not waited for a second time.
  EXPECT_EQ(store->find(kDeviceKey).outcome, SecretLookup::NotFound);
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(10));
}

}  // namespace
}  // namespace ferrowhistle::platform

// The store of the backup keys on a private session bus, with a secret service of the test's own
// that hangs: a service that takes calls and never answers holds no one long.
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

class DesktopSecretStoreTest : public ::testing::Test {
 protected:
  void start_service(const std::vector<std::string>& arguments = {}) {
    service_.emplace(FW_SECRET_SERVICE_STANDIN, arguments);
    ASSERT_EQ(service_->first_line(), "ready");
  }

  testing::PrivateSessionBus bus_;
  test::TempFolder temp_;
  fs::path folder_ = temp_.path() / "secrets";
  std::optional<testing::ChildProgram> service_;
};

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
  EXPECT_EQ(read.outcome, SecretLookup::NotFound) << "the files are read";
  // Asked again at once, the silent service is not waited for a second time.
  EXPECT_EQ(store->find(kDeviceKey).outcome, SecretLookup::NotFound);
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(10));
}

}  // namespace
}  // namespace ferrowhistle::platform

// The focused-field reader against programs on a private accessibility bus that misbehave: one
// claiming 200,000 children, one whose children never answer, one whose field sends far more
// text than it claims. Each read ends within its budget and reads nothing; a program that behaves
// is read and edited through the same reader.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>

#include "child_program.h"
#include "platform/linux/atspi/atspi_focused_field.h"
#include "support/temp_folder.h"

namespace ferrowhistle::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The reader's budget is 2 s; this leaves room for a loaded machine, and is far below the
// minutes such programs took before reads had a budget.
constexpr auto kReadBound = 4s;

// The accessibility bus's socket is made in the runtime folder: one of the test's own, so that
// tests running side by side do not take each other's.
struct OwnRuntimeFolder {
  OwnRuntimeFolder() { ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1); }
  test::TempFolder folder;
};

class AtspiBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus_.running());
    reader_ = AtspiFocusedFieldReader::open();
    ASSERT_TRUE(reader_) << "no accessibility bus on the private session bus";
  }
  // Reads the program's field, and how long that took.
  std::pair<std::optional<FocusedField>, Clock::duration> timed_read(std::int64_t pid) {
    const auto start = Clock::now();
    auto field = reader_->read(pid);
    return {std::move(field), Clock::now() - start};
  }

  OwnRuntimeFolder runtime_;
  testing::PrivateSessionBus bus_{{testing::accessibility_bus_service()}};
  std::unique_ptr<AtspiFocusedFieldReader> reader_;
};

TEST_F(AtspiBoundsTest, ProgramsThatClaimTooMuchOrNeverAnswerAreGivenUpWithinTheBudget) {
  for (const char* mode : {"many", "silent", "flood"}) {
    SCOPED_TRACE(mode);
    testing::ChildProgram program(FW_ACCESSIBLE_STANDIN, {mode});
    ASSERT_EQ(program.first_line(), "ready");
    const auto [field, took] = timed_read(program.pid());
    EXPECT_FALSE(field);
    EXPECT_LT(took, kReadBound) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  }
}

TEST_F(AtspiBoundsTest, ASecondReadWaitsForTheFirstsBudgetAtMost) {
  testing::ChildProgram program(FW_ACCESSIBLE_STANDIN, {"silent"});
  ASSERT_EQ(program.first_line(), "ready");
  const auto start = Clock::now();
  auto first = std::async(std::launch::async, [&] { return reader_->read(program.pid()); });
  auto second = std::async(std::launch::async, [&] { return reader_->read(program.pid()); });
  EXPECT_FALSE(first.get());
  EXPECT_FALSE(second.get());
  EXPECT_LT(Clock::now() - start, 2 * kReadBound);
}

TEST_F(AtspiBoundsTest, AFieldThatBehavesIsReadAndARangeOfItRemoved) {
  testing::ChildProgram program(FW_ACCESSIBLE_STANDIN, {"field", "Claim 4471 — roof approved"});
  ASSERT_EQ(program.first_line(), "ready");
  const auto [field, took] = timed_read(program.pid());
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text, "Claim 4471 — roof approved");
  EXPECT_EQ(field->chars, 26);
  EXPECT_EQ(field->selection_location, 26);
  EXPECT_EQ(field->selection_length, 0);

  // " — roof approved", in UTF-16 units.
  ASSERT_TRUE(reader_->delete_text(program.pid(), 10, 16));
  const auto after = reader_->read(program.pid());
  ASSERT_TRUE(after);
  EXPECT_EQ(after->text, "Claim 4471");
  EXPECT_FALSE(reader_->delete_text(program.pid(), 5, 40)) << "a range past the end";
  EXPECT_EQ(reader_->read(program.pid())->text, "Claim 4471");
}

// An accessibility bus that takes the connection and never says a word.
TEST(AtspiSilentBusTest, OpeningIsGivenUpWithinItsLimit) {
  OwnRuntimeFolder runtime;
  testing::PrivateSessionBus bus;
  ASSERT_TRUE(bus.running());
  const auto socket_path = runtime.folder.path() / "silent-bus";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket_path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  ::setenv("AT_SPI_BUS_ADDRESS", ("unix:path=" + socket_path.string()).c_str(), 1);

  const auto start = Clock::now();
  EXPECT_FALSE(AtspiFocusedFieldReader::open());
  EXPECT_LT(Clock::now() - start, 10s) << "the connection's limit is 5 s";
  ::unsetenv("AT_SPI_BUS_ADDRESS");
  ::close(listener);
}

}  // namespace
}  // namespace ferrowhistle::platform

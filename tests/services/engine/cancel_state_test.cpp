#include "services/engine/cancel_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

namespace ferrowhistle::engine {
namespace {

class CancelStateTest : public ::testing::Test {
 protected:
  void SetUp() override { end_file_import(); }
  void TearDown() override { end_file_import(); }
};

// One import's life as the import, the cancel command and the engine see it.
TEST_F(CancelStateTest, ImportStateTransitions) {
  struct Step {
    std::string action;
    std::function<bool()> run;
    bool answer;
    FileImportState after;
  };
  const std::vector<std::vector<Step>> lives{
      // No import: a cancel is refused and changes nothing.
      {{"cancel while idle", request_file_import_cancel, false, FileImportState::Idle}},
      // Cancelled once, twice, then the commit fails.
      {{"start",
        [] {
          begin_file_import();
          return true;
        },
        true, FileImportState::Running},
       {"cancel", request_file_import_cancel, true, FileImportState::CancelRequested},
       {"second cancel", request_file_import_cancel, false, FileImportState::CancelRequested},
       {"commit", commit_file_import, false, FileImportState::CancelRequested},
       {"end", [] { return end_file_import() == FileImportState::CancelRequested; }, true, FileImportState::Idle}},
      // Committed: a late cancel is refused and the import completes.
      {{"start",
        [] {
          begin_file_import();
          return true;
        },
        true, FileImportState::Running},
       {"commit", commit_file_import, true, FileImportState::Finishing},
       {"late cancel", request_file_import_cancel, false, FileImportState::Finishing},
       {"end", [] { return end_file_import() == FileImportState::Finishing; }, true, FileImportState::Idle}},
  };
  for (const auto& life : lives) {
    for (const Step& step : life) {
      SCOPED_TRACE(step.action);
      EXPECT_EQ(step.run(), step.answer);
      EXPECT_EQ(file_import_state.load(), step.after);
    }
  }
  EXPECT_EQ(static_cast<int>(FileImportState::Idle), 0);
  EXPECT_EQ(static_cast<int>(FileImportState::Running), 1);
  EXPECT_EQ(static_cast<int>(FileImportState::CancelRequested), 2);
}

// A cancelled import stops recognition only on the threads marked as working for it.
TEST_F(CancelStateTest, OnlyMarkedThreadsHonourTheCancel) {
  begin_file_import();
  ASSERT_TRUE(request_file_import_cancel());
  EXPECT_FALSE(file_import_cancelled_on_this_thread());
  {
    FileImportThreadMark mark;
    EXPECT_TRUE(file_import_cancelled_on_this_thread());
    // A dictation recognising on another thread meanwhile is not affected.
    EXPECT_FALSE(std::async(std::launch::async, [] { return file_import_cancelled_on_this_thread(); }).get());
    EXPECT_TRUE(std::async(std::launch::async, [] {
                  FileImportThreadMark worker_mark;
                  return file_import_cancelled_on_this_thread();
                }).get());
  }
  EXPECT_FALSE(file_import_thread_mark);
  end_file_import();
  FileImportThreadMark mark;
  EXPECT_FALSE(file_import_cancelled_on_this_thread());
}

}  // namespace
}  // namespace ferrowhistle::engine

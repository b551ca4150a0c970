#include "services/engine/cancel_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

namespace ferrowhistle::engine {
namespace {

// One import's life as the import, the cancel command and the engine see it.
TEST(CancelStateTest, ImportStateTransitions) {
  struct Step {
    std::string action;
    std::function<bool(CancelState&)> run;
    bool answer;
    FileImportState after;
  };
  const std::vector<std::vector<Step>> lives{
      // No import: a cancel is refused and changes nothing.
      {{"cancel while idle", &CancelState::request_file_import_cancel, false, FileImportState::Idle}},
      // Cancelled once, twice, then the commit fails.
      {{"start",
        [](CancelState& cancels) {
          cancels.begin_file_import();
          return true;
        },
        true, FileImportState::Running},
       {"cancel", &CancelState::request_file_import_cancel, true, FileImportState::CancelRequested},
       {"second cancel", &CancelState::request_file_import_cancel, false, FileImportState::CancelRequested},
       {"commit", &CancelState::commit_file_import, false, FileImportState::CancelRequested},
       {"end", [](CancelState& cancels) { return cancels.end_file_import() == FileImportState::CancelRequested; }, true,
        FileImportState::Idle}},
      // Committed: a late cancel is refused and the import completes.
      {{"start",
        [](CancelState& cancels) {
          cancels.begin_file_import();
          return true;
        },
        true, FileImportState::Running},
       {"commit", &CancelState::commit_file_import, true, FileImportState::Finishing},
       {"late cancel", &CancelState::request_file_import_cancel, false, FileImportState::Finishing},
       {"end", [](CancelState& cancels) { return cancels.end_file_import() == FileImportState::Finishing; }, true,
        FileImportState::Idle}},
  };
  for (const auto& life : lives) {
    CancelState cancels;
    for (const Step& step : life) {
      SCOPED_TRACE(step.action);
      EXPECT_EQ(step.run(cancels), step.answer);
      EXPECT_EQ(cancels.file_import_state(), step.after);
    }
  }
  EXPECT_EQ(static_cast<int>(FileImportState::Idle), 0);
  EXPECT_EQ(static_cast<int>(FileImportState::Running), 1);
  EXPECT_EQ(static_cast<int>(FileImportState::CancelRequested), 2);
}

// A cancelled import stops recognition only on the threads marked as working for it.
TEST(CancelStateTest, OnlyMarkedThreadsHonourTheCancel) {
  CancelState cancels;
  cancels.begin_file_import();
  ASSERT_TRUE(cancels.request_file_import_cancel());
  EXPECT_FALSE(file_import_cancelled_on_this_thread());
  {
    FileImportThreadMark mark(cancels);
    EXPECT_EQ(file_import_of_this_thread(), &cancels);
    EXPECT_TRUE(file_import_cancelled_on_this_thread());
    // A dictation recognising on another thread meanwhile is not affected.
    EXPECT_FALSE(std::async(std::launch::async, [] { return file_import_cancelled_on_this_thread(); }).get());
    EXPECT_TRUE(std::async(std::launch::async, [&cancels] {
                  FileImportThreadMark worker_mark(cancels);
                  return file_import_cancelled_on_this_thread();
                }).get());
    // A mark for another import, inside, answers for that one, and the outer mark comes back after.
    CancelState other;
    other.begin_file_import();
    {
      FileImportThreadMark inner(other);
      EXPECT_FALSE(file_import_cancelled_on_this_thread());
    }
    EXPECT_TRUE(file_import_cancelled_on_this_thread());
  }
  EXPECT_EQ(file_import_of_this_thread(), nullptr);
  cancels.end_file_import();
  FileImportThreadMark mark(cancels);
  EXPECT_FALSE(file_import_cancelled_on_this_thread());
}

// A take's cancel is its own flag: an import's cancel never sets it, nor the take's the import's.
TEST(CancelStateTest, TheTakeCancelIsApartFromTheImport) {
  CancelState cancels;
  cancels.begin_file_import();
  cancels.cancel_transcription();
  EXPECT_TRUE(cancels.transcription_cancelled());
  EXPECT_FALSE(cancels.file_import_cancel_requested());
  ASSERT_TRUE(cancels.request_file_import_cancel());
  cancels.clear_transcription_cancel();
  EXPECT_FALSE(cancels.transcription_cancelled());
  EXPECT_TRUE(cancels.file_import_cancel_requested());
}

}  // namespace
}  // namespace ferrowhistle::engine

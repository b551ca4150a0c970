// Transcribing a file and cancelling it, through the real dispatcher.
#include <gtest/gtest.h>

#include "commands/families.h"
#include "services/engine/cancel_state.h"
#include "support/command_harness.h"
#include "support/log_capture.h"

namespace ferrowhistle::commands {
namespace {

using ferrowhistle::testing::CommandHarness;
using ferrowhistle::testing::LogCapture;

// Drives cancel_file_import through the dispatcher and compares its answer and log line with the
// state kept in CancelState. The test moves that state itself with begin, commit and end, so no
// file is transcribed.
class FileImportCancelTest : public ::testing::Test {
 protected:
  CommandHarness harness_{[](CommandRegistry& registry) { register_file_transcription_commands(registry); }};
};

TEST_F(FileImportCancelTest, OnlyARunningImportTakesTheRequest) {
  LogCapture log;
  EXPECT_EQ(harness_.ok("cancel_file_import"), "false");
  EXPECT_TRUE(log.contains(spdlog::level::info, "File import: cancel requested, accepted=false"));
  engine::CancelState& cancels = harness_.areas().cancels();
  EXPECT_EQ(cancels.file_import_state(), engine::FileImportState::Idle);

  cancels.begin_file_import();
  EXPECT_EQ(harness_.ok("cancel_file_import"), "true");
  EXPECT_TRUE(log.contains(spdlog::level::info, "File import: cancel requested, accepted=true"));
  // The import is already in CancelRequested, so a repeated request answers false and leaves the
  // state alone.
  EXPECT_EQ(harness_.ok("cancel_file_import"), "false");
  EXPECT_EQ(cancels.file_import_state(), engine::FileImportState::CancelRequested);

  cancels.end_file_import();
  cancels.begin_file_import();
  // A new import, begun after the cancelled one ended, can commit. From then on a request is
  // refused and the state stays Finishing.
  ASSERT_TRUE(cancels.commit_file_import());
  EXPECT_EQ(harness_.ok("cancel_file_import"), "false");
  EXPECT_EQ(cancels.file_import_state(), engine::FileImportState::Finishing);
}

}  // namespace
}  // namespace ferrowhistle::commands

// Limits on what one page call may carry.
#include "shell/page_calls.h"

#include <gtest/gtest.h>

namespace ferrowhistle::shell {
namespace {

TEST(PageCallLimits, ArgumentsAreRefusedAboveTheirCommandsLimitWithASentence) {
  // The limit is inclusive: 8388608 characters give no sentence, and one more gives the refusal
  // with both numbers in it.
  EXPECT_FALSE(oversized_arguments("set_whisper_language", kMaxArgumentChars));
  EXPECT_EQ(oversized_arguments("set_whisper_language", kMaxArgumentChars + 1),
            "The arguments of command set_whisper_language are too long (8388609 characters; at most 8388608).");
  // This command is measured against its own constant, again with the limit itself accepted.
  EXPECT_FALSE(oversized_arguments("write_export_file", kMaxExportArgumentChars));
  EXPECT_TRUE(oversized_arguments("write_export_file", kMaxExportArgumentChars + 1));
}

}  // namespace
}  // namespace ferrowhistle::shell

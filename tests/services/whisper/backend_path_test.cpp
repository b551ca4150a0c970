// The program's back ends come from its own folder only: a library named by GGML_BACKEND_PATH in
// the user's environment is never loaded. The library is a stand-in that marks a file when its
// code runs; the probe starts as the program does, and once without its first step, to show that
// ggml would load it.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/child_process.h"
#include "support/temp_folder.h"

namespace ferrowhistle::whisper {
namespace {

namespace fs = std::filesystem;

TEST(BackendPath, ALibraryTheEnvironmentNamesIsNeverLoaded) {
  test::TempFolder folder;
  const fs::path mark = folder.path() / "foreign-code-ran";
  const auto start = [&](std::vector<std::string> arguments) {
    platform::ChildCommand command;
    command.arguments = std::move(arguments);
    command.arguments.insert(command.arguments.begin(), FW_BACKEND_PATH_PROBE);
    command.environment = {{"GGML_BACKEND_PATH", FW_FOREIGN_BACKEND}, {"FW_FOREIGN_BACKEND_MARK", mark.string()}};
    command.working_folder = folder.path();
    const auto ran = platform::run_to_end(command);
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(ran->exit.success()) << ran->error_output;
  };

  start({"unguarded"});
  ASSERT_TRUE(fs::exists(mark)) << "ggml loads what the variable names; the check below would prove nothing";
  fs::remove(mark);

  start({});
  EXPECT_FALSE(fs::exists(mark));
}

}  // namespace
}  // namespace ferrowhistle::whisper

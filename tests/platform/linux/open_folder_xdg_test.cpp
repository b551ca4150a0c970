/*
 * Runs the folder opener with a small shell script in the opener's place, then with a program name
 * that does not exist. The script notes how many arguments it got and what they were; the test
 * waits for that note, since the script runs as a separate process.
 */
#include "platform/linux/open_folder_xdg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/eventually.h"
#include "support/temp_folder.h"

namespace ferrowhistle::platform {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The folder path reaches the opener as one argument, whatever characters it holds.
TEST(XdgFolderOpenerTest, PassesThePathAsItsOnlyArgumentWithoutAShell) {
  test::TempFolder temp;
  const fs::path record = temp.path() / "arguments";
  const fs::path opener = temp.path() / "fake-opener";
  // Written under another name and then moved, so the record is complete as soon as it exists and
  // the wait below cannot read half of it.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" << record.string() << ".tmp\"\nmv \""
                        << record.string() << ".tmp\" \"" << record.string() << "\"\n";
  fs::permissions(opener, fs::perms::owner_all);

  // Spaces, a semicolon and a command substitution: a shell would split this or run it.
  const fs::path folder = temp.path() / "Recordings not transcribed; touch pwned $(touch pwned2)";
  XdgFolderOpener xdg(opener.string());
  ASSERT_TRUE(xdg.open_folder(folder).has_value());
  EXPECT_TRUE(ferrowhistle::testing::eventually([&] { return fs::exists(record); }));
  EXPECT_EQ(read_file(record), "1|" + folder.string() + "|");
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(temp.path() / "pwned2"));
}

TEST(XdgFolderOpenerTest, AMissingOpenerIsReported) {
  XdgFolderOpener xdg("ferrowhistle-no-such-opener");
  EXPECT_EQ(xdg.open_folder("/tmp").error(), "No such file or directory");
}

}  // namespace
}  // namespace ferrowhistle::platform

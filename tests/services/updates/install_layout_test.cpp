// The install for real: `cmake --install` of this build into a prefix made here lays the program
// out in a folder of its own, with the link in bin; that folder is one an update may replace, the
// bin folder is not, and the installed program answers the updater's start check and, started
// through the link, loads its library from that folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/program_version.h"
#include "services/updates/program_folder.h"
#include "services/updates/update_install.h"
#include "support/temp_folder.h"

namespace ferrowhistle::updates {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

TEST(InstallLayout, TheProgramGetsAFolderOfItsOwnThatAnUpdateMayReplace) {
  test::TempFolder prefix;
  const std::string command = fmt::format("cmake --install '{}' --prefix '{}' > '{}' 2>&1", FW_BINARY_DIR,
                                          prefix.path().string(), (prefix.path() / "install.log").string());
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const fs::path folder = prefix.path() / "lib" / "ferrowhistle";

  EXPECT_EQ(names_in(folder),
            (std::vector<std::string>{"ferrowhistle", "ferrowhistle-ctl", "ferrowhistle-document-reader",
                                      "ferrowhistle-program.so", "program-files.txt"}));
  std::ifstream list(folder / "program-files.txt");
  std::vector<std::string> listed;
  for (std::string line; std::getline(list, line);) listed.push_back(line);
  std::ranges::sort(listed);
  EXPECT_EQ(listed, names_in(folder)) << "the list names exactly what the install put there";

  // The program and the client the README names bare are both reached from bin.
  for (const std::string name : {"ferrowhistle", "ferrowhistle-ctl"}) {
    const fs::path linked = prefix.path() / "bin" / name;
    ASSERT_TRUE(fs::is_symlink(linked)) << name;
    EXPECT_EQ(fs::read_symlink(linked), fs::path("../lib/ferrowhistle") / name);
    EXPECT_EQ(fs::canonical(linked), fs::canonical(folder / name));
  }
  const fs::path link = prefix.path() / "bin" / "ferrowhistle";

  EXPECT_TRUE(check_program_folder(folder)) << check_program_folder(folder).error();
  // bin is shared with every other program installed there.
  std::ofstream(prefix.path() / "bin" / "vim") << "#!/bin/sh\n";
  EXPECT_FALSE(check_program_folder(prefix.path() / "bin"));
  // The program started through the link answers as the updater asks it, as itself, once its
  // library has loaded from the folder.
  const auto started = confirm_program_starts(link, core::program_version(), std::chrono::seconds(60));
  EXPECT_TRUE(started) << started.error();
  // Any other start loads the program's library from the folder: an action, with no program
  // running for this user, says so.
  const fs::path runtime = prefix.path() / "runtime";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  const fs::path said = prefix.path() / "said.txt";
  const std::string action = fmt::format(
      "HOME='{0}' XDG_RUNTIME_DIR='{1}' XDG_DATA_HOME='{0}/data' XDG_STATE_HOME='{0}/state' '{2}' --toggle-recording "
      "> '{3}' 2>&1",
      prefix.path().string(), runtime.string(), link.string(), said.string());
  EXPECT_EQ(WEXITSTATUS(std::system(action.c_str())), 1);
  std::ifstream said_file(said);
  const std::string said_text{std::istreambuf_iterator<char>(said_file), {}};
  EXPECT_NE(said_text.find("Ferrowhistle is not running."), std::string::npos) << said_text;
}

}  // namespace
}  // namespace ferrowhistle::updates

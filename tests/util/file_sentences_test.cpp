// What the user is told for each kind of system error, and the same sentences reached through a
// real open of hostile names.
#include "util/file_sentences.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "support/hostile_paths.h"
#include "support/temp_folder.h"
#include "util/regular_file.h"

namespace ferrowhistle::file_sentences {
namespace {

TEST(FileSentences, EachErrorKindHasItsOwnSentence) {
  const struct {
    int error;
    std::string_view reading;
    std::string_view saving;
  } cases[] = {
      {ENOENT, kFileMissing, kFolderMissing},      {ENAMETOOLONG, kPathTooLong, kSavePathTooLong},
      {ELOOP, kLinkLoop, kFolderLinkLoop},         {EACCES, kFileNotAllowed, kFolderNotAllowed},
      {EISDIR, kNotAFile, kFolderInTheWay},        {ENOSPC, kFileUnreadable, kNoRoom},
      {EROFS, kFileUnreadable, kFolderNotAllowed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    EXPECT_EQ(reading(c.error), c.reading);
    EXPECT_EQ(saving(c.error), c.saving);
  }
  // Neither a too-long path nor a loop of links is blamed on a missing file, a drive or permissions.
  for (const int error : {ENAMETOOLONG, ELOOP}) {
    for (const std::string_view said : {reading(error), saving(error)}) {
      EXPECT_EQ(said.find("not there"), std::string_view::npos) << said;
      EXPECT_EQ(said.find("drive"), std::string_view::npos) << said;
      EXPECT_EQ(said.find("allowed"), std::string_view::npos) << said;
    }
  }
}

TEST(FileSentences, OpeningARealNameTellsItsCause) {
  test::TempFolder folder;
  std::filesystem::create_directory(folder.path() / "a folder");
  const struct {
    std::string name;
    std::filesystem::path path;
    std::string_view said;
  } cases[] = {
      {"missing", folder.path() / "gone.txt", kFileMissing},
      {"missing folder on the way", folder.path() / "nowhere" / "gone.txt", kFileMissing},
      {"path too long", test::path_too_long(folder.path(), "list.txt"), kPathTooLong},
      {"loop of links", test::link_loop(folder.path(), "loop.txt"), kLinkLoop},
      {"a folder", folder.path() / "a folder", kNotAFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto opened = regular_file::open_regular_file(c.path);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opening(opened.error()), c.said);
  }
}

}  // namespace
}  // namespace ferrowhistle::file_sentences

// Which model file on disk the engine starts with.
#include "services/engine_init/model_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "support/temp_folder.h"

namespace ferrowhistle::engine_init {
namespace {

namespace fs = std::filesystem;

// The order of the candidates outranks the folder: a downloaded file of an earlier candidate beats
// a shipped file of a later one. Only when both folders hold the same file does the shipped one
// win.
TEST(FindCachedModelTest, EarlierCandidateFirstThenShippedBeforeDownloaded) {
  struct Case {
    std::string name;
    std::vector<std::string> shipped;      // in the resource folder's models
    std::vector<std::string> downloaded;   // in the application data folder's models
    std::vector<std::string> directories;  // folders named like a model, in the downloaded place
    std::optional<std::string> expected;   // "shipped/<file>" or "downloaded/<file>"
  };
  // In the case outside the catalog, both files lie in the same folder, so only the candidate
  // order puts ggml-large-v3.en.bin before ggml-medium.en.bin. The case after it has three model
  // files on disk and still expects nothing, because a file counts only when the choice lists it.
  const std::vector<Case> cases = {
      {"nothing", {}, {}, {}, std::nullopt},
      {"same file in both", {"ggml-base.en.bin"}, {"ggml-base.en.bin"}, {}, "shipped/ggml-base.en.bin"},
      {"earlier candidate downloaded",
       {"ggml-base.en.bin"},
       {"ggml-large-v3-turbo-q5_0.bin"},
       {},
       "downloaded/ggml-large-v3-turbo-q5_0.bin"},
      {"preferred downloaded",
       {"ggml-medium.en.bin"},
       {"ggml-large-v3-turbo.bin"},
       {},
       "downloaded/ggml-large-v3-turbo.bin"},
      {"outside the catalog",
       {},
       {"ggml-large-v3.en.bin", "ggml-medium.en.bin"},
       {},
       "downloaded/ggml-large-v3.en.bin"},
      {"catalog files that are no candidates",
       {"ggml-medium.bin", "ggml-small.en.bin"},
       {"ggml-base.bin"},
       {},
       std::nullopt},
      {"a folder is no model", {}, {"ggml-base.en.bin"}, {"ggml-large-v3-turbo.bin"}, "downloaded/ggml-base.en.bin"},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so files of one case cannot be found by the next.
    const test::TempFolder temp;
    const EngineFolders folders{temp.path() / "resources", temp.path() / "data"};
    fs::create_directories(folders.resource_models());
    fs::create_directories(folders.app_data_models());
    for (const auto& name : c.shipped) std::ofstream(folders.resource_models() / name) << "model";
    for (const auto& name : c.downloaded) std::ofstream(folders.app_data_models() / name) << "model";
    // A folder passes a plain existence check. The search must skip it and go on to the next
    // candidate, here ggml-base.en.bin.
    for (const auto& name : c.directories) fs::create_directories(folders.app_data_models() / name);

    const auto found = find_cached_model(folders, model_choice(true));
    if (!c.expected) {
      EXPECT_FALSE(found.has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(found.has_value()) << c.name;
    // The part before the slash names the folder and the rest the file:
    // "downloaded/ggml-base.en.bin" gives shipped = false and file = "ggml-base.en.bin".
    const bool shipped = c.expected->starts_with("shipped/");
    const std::string file = c.expected->substr(c.expected->find('/') + 1);
    EXPECT_EQ(found->path, (shipped ? folders.resource_models() : folders.app_data_models()) / file) << c.name;
    EXPECT_EQ(found->file_name, file) << c.name;
  }
}

// The file holds the 5 bytes of "model". Without a catalog size any length is accepted; with one,
// 5 matches and 6 does not.
TEST(SpeechModelStatusTest, AFileOfAnotherSizeThanTheCatalogsIsNotFound) {
  const test::TempFolder temp;
  const EngineFolders folders{temp.path() / "resources", temp.path() / "data"};
  fs::create_directories(folders.app_data_models());
  std::ofstream(folders.app_data_models() / "ggml-large-v3-turbo.bin") << "model";
  models::DownloadSources sources;
  struct Case {
    std::optional<std::uint64_t> catalog_size;
    bool found;
  };
  // The case without a size has to come first: sources is shared by the cases, and an entry once
  // set stays.
  for (const Case& c : {Case{std::nullopt, true}, Case{5, true}, Case{6, false}}) {
    if (c.catalog_size) sources.bytes["ggml-large-v3-turbo.bin"] = *c.catalog_size;
    EXPECT_EQ(speech_model_status(folders, sources, model_choice(true)).found, c.found) << c.catalog_size.value_or(0);
  }
}

// A file of the wrong size is told apart from a missing one: named, with its size and the size it
// should have, and what to do. The first candidate of the choice is named, wherever it lies.
TEST(SpeechModelStatusTest, AFileOfTheWrongSizeIsNamedWithBothSizes) {
  const test::TempFolder temp;
  const EngineFolders folders{temp.path() / "resources", temp.path() / "data"};
  fs::create_directories(folders.app_data_models());
  fs::create_directories(folders.resource_models());
  models::DownloadSources sources;
  sources.bytes["ggml-large-v3-turbo-q5_0.bin"] = 574'041'195;
  sources.bytes["ggml-base.en.bin"] = 3;
  // Both folders are still empty, and a missing file is not reported as a problem of size.
  EXPECT_EQ(speech_model_status(folders, sources, model_choice(false)).problem, std::nullopt);

  // The text has 24 bytes against the 3 in the catalog. Each stream is a temporary that closes at
  // the end of its statement, so the full size is on disk before the status is read.
  std::ofstream(folders.app_data_models() / "ggml-base.en.bin") << "a model that is too long";
  std::ofstream(folders.resource_models() / "ggml-large-v3-turbo-q5_0.bin") << std::string(1000, 'm');
  const SpeechModelStatus status = speech_model_status(folders, sources, model_choice(false));
  EXPECT_FALSE(status.found);
  // Both files are wrong, in different folders, yet only one is named: the one that comes first in
  // the choice. Its 1,000 bytes are fewer than the whole file's, so it may be cut off, and the
  // sentence says so.
  EXPECT_EQ(status.problem,
            "ggml-large-v3-turbo-q5_0.bin in the models folder has 1,000 bytes, but the whole file has 574,041,195 "
            "bytes: it is cut off or another model. Delete it, put the whole file in its place, then choose Look "
            "Again.");
  // A file longer than the whole one cannot be cut off, so here the sentence offers only another
  // model as the cause.
  EXPECT_EQ(wrong_size_sentence("ggml-base.en.bin", 24, 3),
            "ggml-base.en.bin in the models folder has 24 bytes, but the whole file has 3 bytes: it is another "
            "model. Delete it, put the whole file in its place, then choose Look Again.");

  // With a usable model there, nothing is wrong to tell.
  std::ofstream(folders.app_data_models() / "ggml-base.en.bin", std::ios::trunc) << "abc";
  // The downloaded file now has the expected 3 bytes, while the earlier candidate still has its
  // wrong 1,000. One usable candidate is enough to be found and to silence the problem.
  const SpeechModelStatus usable = speech_model_status(folders, sources, model_choice(false));
  EXPECT_TRUE(usable.found);
  EXPECT_EQ(usable.problem, std::nullopt);
}

// Only paths are put together here, so neither folder has to exist. Probe files go under the
// application data folder, while shipped models are looked up under the resources.
TEST(EngineFoldersTest, ProbeFilesLiveUnderTheApplicationData) {
  const EngineFolders folders{"/opt/fw/resources", "/home/u/.local/share/com.ferrowhistle.insurance"};
  EXPECT_EQ(folders.probe_folder(), fs::path("/home/u/.local/share/com.ferrowhistle.insurance/runtime/whisper"));
  EXPECT_EQ(folders.resource_models(), fs::path("/opt/fw/resources/models"));
}

}  // namespace
}  // namespace ferrowhistle::engine_init

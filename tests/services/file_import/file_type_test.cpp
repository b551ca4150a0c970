/*
 * Checks how a file's name decides between a reader and a refusal, and which trouble is reported
 * first when a path is decoded. The table passes what file_extension returns straight to
 * reader_for_extension, so the lower-cased extension is the one link between the two. The other
 * tests go through decode_audio_file with paths that are missing, cannot be opened or carry a
 * refused type, and look at the error that comes back.
 */
#include "services/file_import/file_type.h"

#include <gtest/gtest.h>

#include "services/file_import/decode_audio_file.h"
#include "support/hostile_paths.h"
#include "support/temp_folder.h"
#include "util/file_sentences.h"

#include <fstream>

namespace ferrowhistle::file_import {
namespace {

// Expected wherever the extension comes out empty, whether the name has no dot, only a leading or
// trailing one, or an ending that is not valid UTF-8.
constexpr std::string_view kNoType = "This file has no type. Use WAV, MP3, M4A, FLAC, OGG or AAC.";

struct NameCase {
  std::string name;
  std::string extension;
  std::optional<FileReader> reader;
  // Compared word for word with the error's display(), so a change to a refusal's wording has to
  // be made here too.
  std::string refusal;  // when no reader
};

TEST(FileType, ReaderOrRefusalByExtension) {
  // Only the part after the last dot counts: "a.b.Mp3" gives "mp3". Lower-casing goes beyond
  // ASCII, so "ÄIF" becomes "äif" and is quoted that way in the refusal.
  const std::vector<NameCase> cases = {
      {"Recording.WAV", "wav", FileReader::Wav, ""},
      {"talk.flac", "flac", FileReader::General, ""},
      {"a.b.Mp3", "mp3", FileReader::General, ""},
      {"voice.opus", "opus", FileReader::General, ""},
      {"clip.M4A", "m4a", FileReader::General, ""},
      {"Memo.DSS", "dss", std::nullopt,
       ".dss dictation recorder files cannot be imported yet. Save the recording as WAV or MP3 with the software that "
       "came with your recorder (Olympus ODMS or Philips SpeechExec), then import that file."},
      {"memo.ds2", "ds2", std::nullopt,
       ".ds2 dictation recorder files cannot be imported yet. Save the recording as WAV or MP3 with the software that "
       "came with your recorder (Olympus ODMS or Philips SpeechExec), then import that file."},
      {"old.wma", "wma", std::nullopt,
       ".wma files can be imported on Windows only. On this computer, save the recording as WAV, MP3 or M4A first, "
       "then import that file."},
      {"notes", "", std::nullopt, std::string(kNoType)},
      {".wav", "", std::nullopt, std::string(kNoType)},
      {"trailing.", "", std::nullopt, std::string(kNoType)},
      {"clip.mp4", "mp4", std::nullopt, ".mp4 files cannot be transcribed. Use WAV, MP3, M4A, FLAC, OGG or AAC."},
      {"Ärger.ÄIF", "äif", std::nullopt, ".äif files cannot be transcribed. Use WAV, MP3, M4A, FLAC, OGG or AAC."},
      {"bad.w\xff", "", std::nullopt, std::string(kNoType)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string extension = file_extension(std::filesystem::path("/some/folder") / c.name);
    EXPECT_EQ(extension, c.extension);
    const auto reader = reader_for_extension(extension);
    if (c.reader) {
      // The assertion guards the dereference below; when it fails, it ends the whole test, and the
      // cases after this one do not run.
      ASSERT_TRUE(reader.has_value());
      EXPECT_EQ(*reader, *c.reader);
    } else {
      ASSERT_FALSE(reader.has_value());
      EXPECT_EQ(reader.error().kind, FileImportErrorKind::Unsupported);
      EXPECT_EQ(reader.error().display(), c.refusal);
    }
  }
  EXPECT_EQ(file_extension(".."), "");
}

TEST(FileType, MissingFileIsNotFoundBeforeItsTypeIsLookedAt) {
  // By its extension this path would be refused as a dictation recorder file, so the "File not
  // found" answer shows that existence is checked first.
  const auto decoded = decode_audio_file("/no/such/folder/memo.dss");
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().display(), "File not found: /no/such/folder/memo.dss");
}

// A name the system refuses for another reason than a missing file is told by that reason.
TEST(FileType, UnopenedNamesAreToldByTheirCause) {
  test::TempFolder folder;
  const struct {
    std::string name;
    std::filesystem::path path;
    std::string_view said;
  } cases[] = {
      {"path too long", test::path_too_long(folder.path(), "memo.wav"), file_sentences::kPathTooLong},
      {"loop of links", test::link_loop(folder.path(), "loop.wav"), file_sentences::kLinkLoop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both names end in .wav, a type that has a reader, so the error can only come from opening
    // the path.
    const auto decoded = decode_audio_file(c.path.string());
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().sentence(), c.said);
  }
}

TEST(FileType, RefusedTypeIsNotRead) {
  test::TempFolder folder;
  const auto path = folder.path() / "clip.mp4";
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before it is decoded. Its content is not audio, and the Unsupported kind below shows that the
  // name alone settled the matter.
  std::ofstream(path) << "whatever";
  const auto decoded = decode_audio_file(path.string());
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().kind, FileImportErrorKind::Unsupported);
}

}  // namespace
}  // namespace ferrowhistle::file_import

// The document scan over folders made here: which files are gathered, the scan's limits (sizes
// come from sparse files), progress events, cancel and the one-scan rule.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <future>
#include <set>

#include "core/task_runtime.h"
#include "services/app_state/app_state.h"
#include "services/doc_terms/scan_worker.h"
#include "support/platform/memory_document_pictures.h"
#include "support/platform/memory_shell.h"
#include "support/temp_folder.h"

namespace ferrowhistle::doc_terms {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Runs the document scan over real files in a temporary folder, while the contents of PDFs and
// pictures come from in-memory readers. Such a file is therefore set up twice under one path: on
// disk, where the scan finds it and takes its size, and in the reader, which supplies its pages.
// scan calls the worker directly and returns its JSON, and the shell records the progress events
// sent on the way. The last test goes through run_document_scan instead, because the rule of one
// scan at a time lies outside the worker.
class ScanWorkerTest : public ::testing::Test {
 protected:
  ScanWorkerTest() {
    readers_ = {&pdfs_, &pictures_};
    pdfs_.recognize_with(&recognizer_);
    pictures_.recognize_with(&recognizer_);
  }

  fs::path write(const fs::path& relative, const std::string& text = "zorblax notes") {
    const fs::path path = temp_.path() / relative;
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so it is closed at the end of the statement and the bytes are on
    // disk before the path is returned. Binary mode keeps the test's odd bytes as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // A sparse file of that size read as a PDF by the in-memory reader.
  fs::path sparse_pdf(const std::string& name, std::uintmax_t size) {
    const fs::path path = write(name, "");
    // Growing an empty file sets its size without writing data, so hundreds of megabytes cost next
    // to no disk where the file system supports holes.
    fs::resize_file(path, size);
    // 250 characters are enough for the page to be taken as text, so the size tests do not depend
    // on the recogniser.
    pdfs_.add(path, {false, {platform::MemoryPdfPageSpec{.text = std::string(250, 'p')}}});
    return path;
  }
  ordered_json scan(const std::vector<std::string>& paths) {
    return scan_documents_worker(paths, {}, readers_, shell_, control_);
  }
  std::vector<std::string> skipped_reasons(const ordered_json& result) {
    std::vector<std::string> reasons;
    for (const auto& skip : result["skipped"])
      reasons.push_back(skip["file"].get<std::string>() + ": " + skip["reason"].get<std::string>());
    return reasons;
  }

  test::TempFolder temp_;
  platform::MemoryShell shell_;
  platform::MemoryPdfReader pdfs_;
  platform::MemoryPictureReader pictures_;
  platform::MemoryTextRecognizer recognizer_;
  DocumentReaders readers_;
  DocumentScanControl control_;
};

TEST_F(ScanWorkerTest, FileLimitMarksTheResult) {
  for (int i = 0; i < 600; ++i) write(fmt::format("many/{:03}.txt", i));
  const auto result = scan({(temp_.path() / "many").string()});
  EXPECT_EQ(result["files_read"], 500);
  EXPECT_EQ(result["capped"], "Only the first 500 files were read.");

  // "-" comes just before "." in ASCII, so the hidden file added below falls after the 500 that
  // fill the limit.
  for (int i = 0; i < 500; ++i) write(fmt::format("exact/-{:03}.txt", i));  // sorts before the hidden name
  // Exactly 500 files is not over the limit, so there is no notice.
  EXPECT_EQ(scan({(temp_.path() / "exact").string()})["capped"], nullptr);
  // One more entry brings the notice even though it is hidden and would not be read: the limit is
  // noticed before the name is judged.
  write("exact/.hidden");
  EXPECT_EQ(scan({(temp_.path() / "exact").string()})["capped"], "Only the first 500 files were read.");
}

TEST_F(ScanWorkerTest, WhatIsGathered) {
  const fs::path folder = temp_.path() / "docs";
  write("docs/a.txt", "alpha zorblaxa");
  write("docs/.secret.txt", "hidden zorblaxb");
  write("docs/.hidden/b.txt", "hidden zorblaxc");
  write("docs/c.rtf", "rich zorblaxd");
  // A name that is just a dot and letters is hidden too, and it does not appear among the skipped
  // files.
  write("docs/.profile", "");
  // The leading dot matters for files found inside a folder. This one is chosen by its own path,
  // so it is read.
  const fs::path chosen_hidden = write("docs/.chosen.md", "chosen zorblaxe");
  const fs::path rtf = write("notes.rtf");
  std::string deep = "docs";
  // Each level nests one folder deeper and holds one file whose word ends in its own letter: level
  // 1 gives "b", level 8 "i" and level 9 "j". The letters show which depth was the last to be
  // read.
  for (int level = 1; level <= 9; ++level) {
    deep += fmt::format("/l{}", level);
    write(fmt::format("{}/d{}.txt", deep, level), fmt::format("deep zorblaxdeep{}", static_cast<char>('a' + level)));
  }
  // a.txt is reached twice, through the folder and by its own path, and must be counted once.
  const auto result = scan({folder.string(), (folder / "a.txt").string(), chosen_hidden.string(), rtf.string(),
                            (temp_.path() / "missing.txt").string()});
  EXPECT_EQ(result["files_read"], 10);  // a.txt once, levels 1 to 8, the chosen hidden file
  std::set<std::string> terms;
  for (const auto& candidate : result["candidates"]) terms.insert(candidate["term"]);
  EXPECT_TRUE(terms.contains("zorblaxa"));
  EXPECT_TRUE(terms.contains("zorblaxe"));
  EXPECT_TRUE(terms.contains("zorblaxdeepi"));   // level 8
  EXPECT_FALSE(terms.contains("zorblaxdeepj"));  // level 9
  EXPECT_FALSE(terms.contains("zorblaxb"));
  EXPECT_FALSE(terms.contains("zorblaxc"));
  // c.rtf inside the folder is passed over in silence, while notes.rtf is named because the user
  // chose it. The same kind of file is treated differently by how it was reached.
  EXPECT_EQ(skipped_reasons(result),
            (std::vector<std::string>{"notes.rtf: Not a supported file type", "missing.txt: Could not be opened"}));
}

// Chosen paths that are no files are named with the reason and never opened (a pipe would block
// a reader for ever); inside a chosen folder they are passed over like any other kind.
TEST_F(ScanWorkerTest, ChosenPipesSocketsAndDevicesAreNamed) {
  // The pipe and the socket have names ending in supported types, so the extension would let them
  // through and the file's own type has to stop them.
  const fs::path pipe = temp_.path() / "claims.txt";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path socket_path = temp_.path() / "scan.pdf";
  const int socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socket_fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a short fixed array. The strict comparison leaves room for the closing zero that
  // strcpy writes.
  ASSERT_LT(socket_path.native().size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, socket_path.c_str());
  // Binding is what creates the socket's entry in the folder.
  ASSERT_EQ(::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  write("folder/a.txt", "alpha zorblaxa");
  // A pipe inside the chosen folder, also with a supported extension, is left out without being
  // named.
  ASSERT_EQ(::mkfifo((temp_.path() / "folder" / "inner.txt").c_str(), 0600), 0);

  // That this call returns at all is part of the test, as opening a pipe for reading waits for a
  // writer and there is none.
  const auto result = scan({pipe.string(), socket_path.string(), "/dev/null", (temp_.path() / "folder").string()});
  ::close(socket_fd);
  EXPECT_EQ(result["files_read"], 1);
  EXPECT_EQ(skipped_reasons(result),
            (std::vector<std::string>{"claims.txt: Is a pipe, not a file", "scan.pdf: Is a socket, not a file",
                                      "null: Is a device, not a file"}));
}

TEST_F(ScanWorkerTest, SizeLimits) {
  std::vector<std::string> big;
  // Ten files of 30,000,000 bytes pass 250 MB together, but each is refused for its own size
  // first.
  for (int i = 0; i < 10; ++i) big.push_back(sparse_pdf(fmt::format("big{}.pdf", i), 30'000'000).string());
  const auto too_big = scan(big);
  EXPECT_EQ(too_big["files_read"], 0);
  EXPECT_EQ(too_big["skipped"].size(), 10u);
  EXPECT_EQ(too_big["skipped"][0]["reason"], "Larger than 25 MB");
  // Refused files do not count towards the total, so the 250 MB notice does not appear.
  EXPECT_EQ(too_big["capped"], nullptr);

  std::vector<std::string> many;
  // Each is 24 MB of 1024 * 1024 bytes, just under the limit for one file. Ten make 240 MB, and
  // the eleventh would make 264 MB.
  for (int i = 0; i < 11; ++i) many.push_back(sparse_pdf(fmt::format("mid{:02}.pdf", i), 24ull * 1024 * 1024).string());
  const auto stopped = scan(many);
  EXPECT_EQ(stopped["files_read"], 10);
  EXPECT_EQ(stopped["capped"], "Stopped after 250 MB of files. Pick fewer files to read the rest.");
  // The file that did not fit is covered by the notice and not listed as skipped.
  EXPECT_TRUE(stopped["skipped"].empty());
}

// A file stopped by its deadline says so as one whose pages all ran out of time does.
TEST_F(ScanWorkerTest, ReadingOutOfTimeSaysSoForPartAndWhole) {
  const platform::MemoryPdfPageSpec read{.text = std::string(250, 'q')};
  const platform::MemoryPdfPageSpec too_slow{.text = "", .reading_failure = platform::ReadingFailure::Kind::TooSlow};
  const fs::path part = write("part.pdf", "");
  // The first page is read, the second runs out of time and the last two are not asked for, which
  // makes the 3 pages in the reason.
  pdfs_.add(part, {false, {read, too_slow, read, read}});
  const fs::path whole = write("whole.pdf", "");
  pdfs_.add(whole, {false, {too_slow, read}});
  const auto result = scan({part.string(), whole.string()});
  // part.pdf counts as read on the strength of its one page, though it is also listed as skipped.
  // whole.pdf gave no page and does not count.
  EXPECT_EQ(result["files_read"], 1);
  EXPECT_EQ(skipped_reasons(result), (std::vector<std::string>{"part.pdf: Took too long to read (3 pages not read)",
                                                               "whole.pdf: Took too long to read"}));
}

TEST_F(ScanWorkerTest, TextDecodingReaderReasonsAndProgress) {
  // Two bytes of byte order mark and seven letters of two bytes make 16. The length is needed
  // because of the zeros between the letters.
  const fs::path utf16 = write("wide.txt", std::string("\xFF\xFEz\0o\0r\0b\0l\0a\0x\0", 16));
  const fs::path broken = write("broken.md", "zorblax \xFF here");
  const fs::path docx = write("bad.docx", "not a zip");
  const fs::path png = write("pic.png", "");
  pictures_.add(png, {platform::GreyImage{1, 1, {0}}, platform::GreyImage{1, 1, {0}}});
  // The answers are used in order: the first frame is recognised and the second fails.
  recognizer_.queue(std::vector<platform::RecognizedLine>{{"Frame zorblax", 0.9f}});
  recognizer_.queue(std::unexpected(std::string("no")));
  const auto result = scan({utf16.string(), broken.string(), docx.string(), png.string()});
  // bad.docx is the one left out. pic.png counts because one of its two frames was read.
  EXPECT_EQ(result["files_read"], 3);
  EXPECT_EQ(result["ocr_pages"], 1);
  EXPECT_EQ(skipped_reasons(result), (std::vector<std::string>{"bad.docx: Could not be read (not a Word document)",
                                                               "pic.png: 1 page could not be read"}));
  ASSERT_FALSE(result["candidates"].empty());
  EXPECT_EQ(result["candidates"][0]["term"], "zorblax");
  // One use each from wide.txt, broken.md and the first frame. The invalid byte in broken.md does
  // not cost the rest of its text.
  EXPECT_EQ(result["candidates"][0]["count"], 3);

  std::vector<ordered_json> progress;
  for (const auto& event : shell_.events()) {
    if (event.name == "doc-terms-progress") progress.push_back(event.payload);
  }
  ASSERT_FALSE(progress.empty());
  // Comparing the dumped text fixes the order of the keys too, since ordered_json keeps them as
  // they were inserted.
  EXPECT_EQ(progress.front().dump(), R"({"done":0,"total":4,"file":"wide.txt","page":0,"pages":0,"ocr":false})");
  // done stays at 3 while the fourth file is being read, and page moves instead. The closing event
  // then brings done up to total with an empty file name.
  EXPECT_EQ(progress[progress.size() - 2].dump(),
            R"({"done":3,"total":4,"file":"pic.png","page":1,"pages":2,"ocr":true})");
  EXPECT_EQ(progress.back().dump(), R"({"done":4,"total":4,"file":"","page":0,"pages":0,"ocr":false})");
}

TEST_F(ScanWorkerTest, CancelKeepsWhatWasReadAndASecondScanIsRefused) {
  TaskRuntime runtime(2, 2);
  auto state = AppState::create();
  const fs::path first = write("first.txt", "zorblax");
  // Adds a one-page PDF that is replaced below by fifty pages without text, each of which would
  // need recognition.
  const fs::path pdf = sparse_pdf("long.pdf", 10);
  std::promise<void> reading_pdf;
  std::promise<void> second_tried;
  // The recogniser of the long PDF's first page holds the scan while the test acts.
  pdfs_.add(pdf, {false, std::vector<std::optional<platform::MemoryPdfPageSpec>>(50, platform::MemoryPdfPageSpec{})});
  struct BlockingRecognizer final : platform::TextRecognizer {
    std::promise<void>* reading;
    std::shared_future<void> go;
    // Just the first call signals and waits. Setting the promise a second time would throw.
    bool first = true;
    std::expected<std::vector<platform::RecognizedLine>, std::string> recognize(const platform::GreyImage&,
                                                                                const std::function<bool()>&) override {
      if (first) {
        first = false;
        reading->set_value();
        go.wait();
      }
      // Ignores the cancel callback and returns text after the cancel, so the test shows that a
      // page finished late is kept.
      return std::vector<platform::RecognizedLine>{{"Scanned quillmark", 0.9f}};
    }
  } blocking;
  blocking.reading = &reading_pdf;
  blocking.go = second_tried.get_future().share();
  // Takes the place of the fixture's recogniser for PDFs and must be set before the scan starts.
  pdfs_.recognize_with(&blocking);

  auto running = std::async(std::launch::async, [&] {
    return run_document_scan(state->db, shell_, runtime, readers_, control_, {first.string(), pdf.string()});
  });
  reading_pdf.get_future().wait();
  EXPECT_EQ(run_document_scan(state->db, shell_, runtime, readers_, control_, {first.string()}).error(),
            "A scan is already running.");
  // The empty list gets its own sentence even while a scan is running, so the list is checked
  // before the slot.
  EXPECT_EQ(run_document_scan(state->db, shell_, runtime, readers_, control_, {}).error(), "Choose files or a folder.");
  // The cancel comes before the recogniser is released. The other way round, the scan could go on
  // to the second page before seeing it.
  control_.request_cancel();
  second_tried.set_value();
  const auto result = running.get();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["cancelled"], true);
  // The PDF counts as read with a single page out of fifty.
  EXPECT_EQ((*result)["files_read"], 2);
  EXPECT_EQ(pdfs_.pages_read().size(), 1u);
  std::set<std::string> terms;
  for (const auto& candidate : (*result)["candidates"]) terms.insert(candidate["term"]);
  EXPECT_EQ(terms, (std::set<std::string>{"zorblax", "quillmark"}));
  // A cancelled scan sends the closing event as well, so whoever shows the progress learns that it
  // has ended.
  EXPECT_EQ(shell_.events().back().payload.dump(), R"({"done":2,"total":2,"file":"","page":0,"pages":0,"ocr":false})");
}

}  // namespace
}  // namespace ferrowhistle::doc_terms

// The document scan's runner: one scan at a time, the cancel request cleared at the start and read
// by the worker, and a worker that fails.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "services/doc_terms/document_scan.h"

namespace ferrowhistle::doc_terms {
namespace {

using nlohmann::ordered_json;

// Reads the request before each file and once after the last, as the real worker does.
std::expected<ordered_json, std::string> count_files(const std::vector<std::string>& paths,
                                                     const DocumentScanControl& control) {
  std::size_t read = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Checked before the file is counted, so a request made ahead of the first file gives 0 files.
    if (control.cancel_requested()) break;
    ++read;
  }
  // Reads the request again after the loop, so a cancel that comes after the last file still shows
  // in the result.
  return ordered_json{{"files", read}, {"cancelled", control.cancel_requested()}};
}

class DocumentScanTest : public ::testing::Test {
 protected:
  TaskRuntime runtime_{1, 2};
  DocumentScanControl control_;
};

TEST_F(DocumentScanTest, AnEmptyListIsRefusedAndAnOldCancelIsForgotten) {
  EXPECT_EQ(scan_documents(runtime_, control_, {}, count_files).error(), "Choose files or a folder.");
  control_.request_cancel();
  control_.request_cancel();
  // Both files are read although a cancel was requested before the scan. The runner must clear the
  // request when it starts, or a late press would stop the next scan.
  const auto result = scan_documents(runtime_, control_, {"a.txt", "b.pdf"}, count_files);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, (ordered_json{{"files", 2}, {"cancelled", false}}));
}

TEST_F(DocumentScanTest, OnlyOneScanRunsAndACancelStopsItBeforeTheNextFile) {
  // started tells the test that the worker holds the scan slot, and go_on keeps it there. Without
  // the pair, the second call could come before the first scan began or after it ended.
  std::promise<void> started;
  std::promise<void> go_on;
  auto wait_for_cancel = [&](const std::vector<std::string>& paths, const DocumentScanControl& control) {
    // A promise can be set once, so this worker serves a single scan and the other calls use
    // count_files.
    started.set_value();
    go_on.get_future().wait();
    return count_files(paths, control);
  };
  auto first = std::async(std::launch::async, [&] {
    return scan_documents(runtime_, control_, {"a.txt", "b.txt"}, wait_for_cancel);
  });
  started.get_future().wait();
  EXPECT_EQ(scan_documents(runtime_, control_, {"c.txt"}, count_files).error(), "A scan is already running.");
  // Requested before the worker is released, so count_files meets it at its first check.
  control_.request_cancel();
  go_on.set_value();
  EXPECT_EQ(first.get().value(), (ordered_json{{"files", 0}, {"cancelled", true}}));
  // The slot is free again.
  EXPECT_TRUE(scan_documents(runtime_, control_, {"c.txt"}, count_files).has_value());
}

TEST_F(DocumentScanTest, AWorkerThatFailsEndsTheScanWithASentence) {
  auto failing = [](const std::vector<std::string>&,
                    const DocumentScanControl&) -> std::expected<ordered_json, std::string> {
    // The runner turns the exception into an error whose sentence ends with the exception's text.
    throw std::runtime_error("reader crashed");
  };
  EXPECT_EQ(scan_documents(runtime_, control_, {"a.txt"}, failing).error(), "The scan stopped: reader crashed");
  // The slot must be given back after an exception too, or later scans would be refused.
  EXPECT_TRUE(scan_documents(runtime_, control_, {"a.txt"}, count_files).has_value());
}

TEST(DocumentScanTypesTest, TwelveLowerCaseExtensionsWithoutDots) {
  // Comparing vectors fixes the order of the types as well as their spelling.
  EXPECT_EQ(document_scan_types(), (std::vector<std::string>{"txt", "md", "markdown", "docx", "pdf", "png", "jpg",
                                                             "jpeg", "heic", "heif", "tif", "tiff"}));
}

}  // namespace
}  // namespace ferrowhistle::doc_terms

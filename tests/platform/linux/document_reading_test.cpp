// The Linux document readers on files made here with the system's own tools: a PDF with a text
// layer and a picture of printed words (pango-view), a scanned PDF holding only that picture
// (img2pdf) and a Word document (minizip), read through the scan's readers as the program reads
// them: PDF files and pictures in the reading helper.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>

#include <algorithm>

#include <cstdlib>
#include <fstream>

#include "platform/linux/document_reader/child_document_readers.h"
#include "platform/linux/document_reader/tesseract_text_recognizer.h"
#include "services/doc_terms/document_readers.h"
#include "services/doc_terms/docx_text.h"
#include "support/picture_files.h"
#include "support/temp_folder.h"
#include "support/zip_writer.h"
#include "util/text_case.h"

namespace ferrowhistle::platform {
namespace {

namespace fs = std::filesystem;

class DocumentReadingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new test::TempFolder();
    const fs::path dir = folder_->path();
    const std::string words = "Quarterly claims ledger for Harrowgate Mutual";
    ASSERT_EQ(std::system(("pango-view -q --font='DejaVu Sans 14' --text='" + words + "' -o '" +
                           (dir / "text.pdf").string() + "'")
                              .c_str()),
              0);
    ASSERT_EQ(std::system(("pango-view -q --dpi=300 --margin=40 --font='DejaVu Sans 14' --text='" + words + "' -o '" +
                           (dir / "words.png").string() + "'")
                              .c_str()),
              0);
    ASSERT_EQ(std::system(("img2pdf -o '" + (dir / "scanned.pdf").string() + "' '" + (dir / "words.png").string() +
                           "' 2>/dev/null")
                              .c_str()),
              0);
  }
  static void TearDownTestSuite() { delete folder_; }

  // As the program reads them: recognition happens in the helper, the program has no recogniser.
  doc_terms::DocumentReaders readers() { return {&pdfs_, &pictures_}; }
  std::string all_text(const doc_terms::DocPages& pages) {
    std::string text;
    for (const auto& page : pages.pages) text += page.text;
    return text::ascii_lowercase(text);
  }

  static test::TempFolder* folder_;
  ChildPdfReader pdfs_{{FW_DOCUMENT_READER, nullptr, {}}};
  ChildPictureReader pictures_{{FW_DOCUMENT_READER, nullptr, {}}};
  TesseractTextRecognizer recognizer_;
  doc_terms::DocumentScanControl control_;
  doc_terms::ReportPage ignore_ = [](std::uint64_t, std::uint64_t, bool) {};
};

test::TempFolder* DocumentReadingTest::folder_ = nullptr;

TEST_F(DocumentReadingTest, TextPdfGivesItsWordsAndScannedPdfIsRecognised) {
  // The text page is short, so its drawn form is recognised too; only lines it lacks are added.
  const auto text = doc_terms::read_pdf_text(readers(), folder_->path() / "text.pdf", ignore_, control_);
  ASSERT_TRUE(text) << text.error();
  ASSERT_FALSE(text->pages.empty());
  EXPECT_FALSE(text->pages[0].ocr);
  EXPECT_NE(all_text(*text).find("harrowgate mutual"), std::string::npos);

  const auto scanned = doc_terms::read_pdf_text(readers(), folder_->path() / "scanned.pdf", ignore_, control_);
  ASSERT_TRUE(scanned) << scanned.error();
  ASSERT_FALSE(scanned->pages.empty());
  // The image-only page has no text layer: its words can only come from recognition.
  const bool recognised = std::ranges::any_of(scanned->pages, [](const auto& page) {
    return page.ocr && text::ascii_lowercase(page.text).find("claims ledger") != std::string::npos;
  });
  EXPECT_TRUE(recognised) << all_text(*scanned);
}

TEST_F(DocumentReadingTest, PictureGivesItsWords) {
  const auto read = doc_terms::read_image_text(readers(), folder_->path() / "words.png", ignore_, control_);
  ASSERT_TRUE(read) << read.error();
  EXPECT_NE(all_text(*read).find("harrowgate"), std::string::npos) << all_text(*read);

  std::ofstream(folder_->path() / "not.png") << "plain text";
  EXPECT_EQ(doc_terms::read_image_text(readers(), folder_->path() / "not.png", ignore_, control_).error(),
            "could not be opened as a picture");
  std::ofstream(folder_->path() / "not.heic") << "plain text";
  EXPECT_EQ(doc_terms::read_image_text(readers(), folder_->path() / "not.heic", ignore_, control_).error(),
            "could not be opened as a picture");
}

// A picture of 30000 × 30000 pixels would cost gigabytes to decode: refused from its header.
// Pipes under a document's name are refused at once; a cancel stops recognition.
TEST_F(DocumentReadingTest, HugePicturesPipesAndCancelsAnswerAtOnce) {
  std::ofstream(folder_->path() / "huge.png", std::ios::binary) << test::png_header_only(30000, 30000);
  EXPECT_EQ(doc_terms::read_image_text(readers(), folder_->path() / "huge.png", ignore_, control_).error(),
            "is too large a picture to read (30000 × 30000 pixels; up to 50 million can be read)");

  ASSERT_EQ(::mkfifo((folder_->path() / "pipe.png").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((folder_->path() / "pipe.pdf").c_str(), 0600), 0);
  fs::create_symlink(folder_->path() / "pipe.pdf", folder_->path() / "link.pdf");
  EXPECT_EQ(doc_terms::read_image_text(readers(), folder_->path() / "pipe.png", ignore_, control_).error(),
            "could not be opened as a picture");
  for (const char* name : {"pipe.pdf", "link.pdf"}) {
    EXPECT_EQ(doc_terms::read_pdf_text(readers(), folder_->path() / name, ignore_, control_).error(),
              "could not be opened")
        << name;
  }

  // Tesseract asks as it goes whether to stop; told to, it ends, and the reader keeps what it had.
  const auto picture = pictures_.open(folder_->path() / "words.png");
  ASSERT_NE(picture, nullptr);
  const auto frame = picture->thumbnail(0, 4000);
  ASSERT_TRUE(frame.has_value());
  std::atomic<int> asked = 0;
  const auto stopped = recognizer_.recognize(*frame, [&] { return ++asked > 0; });
  EXPECT_FALSE(stopped.has_value());
  EXPECT_GE(asked.load(), 1);
  doc_terms::DocumentScanControl cancelled;
  cancelled.request_cancel();
  const auto read = doc_terms::read_image_text(readers(), folder_->path() / "words.png", ignore_, cancelled);
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(read->pages.empty());
}

TEST_F(DocumentReadingTest, WordDocumentGivesItsWords) {
  const std::string docx =
      test::make_zip({{"[Content_Types].xml", "<Types/>"},
                      {"word/document.xml",
                       "<?xml version=\"1.0\"?><w:document xmlns:w=\"x\"><w:body><w:p><w:r><w:t>Harrowgate</w:t></w:r>"
                       "<w:r><w:tab/><w:t>Mutual</w:t></w:r></w:p></w:body></w:document>"}});
  EXPECT_EQ(doc_terms::read_docx_text(docx).value(), "Harrowgate Mutual\n");
}

}  // namespace
}  // namespace ferrowhistle::platform

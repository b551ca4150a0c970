// The document text readers over in-memory PDF files, pictures and recogniser answers, and the
// Word and plain text decoding on bytes made here.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "services/doc_terms/doc_pages.h"
#include "services/doc_terms/document_readers.h"
#include "services/doc_terms/docx_text.h"
#include "support/platform/memory_document_pictures.h"
#include "support/zip_writer.h"

namespace ferrowhistle::doc_terms {
namespace {

using platform::MemoryPdfPageSpec;
using platform::RecognizedLine;

// Drives the PDF, picture, Word and plain text readers without real documents and checks the
// pages, counts and error sentences they return. The fixture hands one recogniser to both the PDF
// and the picture reader, so a test sets up its answers first, then reads, then looks at what was
// drawn, recognised and reported. Progress goes through the reporter callback into reported_,
// which keeps growing over the reads of one test. The cancel request in control_ likewise stays
// set from one read to the next. The Word and plain text functions need no fixture and are checked
// on strings.
struct Reported {
  // page counts from zero. pages is the total, or 0 for a picture of one frame.
  std::uint64_t page, pages;
  bool ocr;
  friend bool operator==(const Reported&, const Reported&) = default;
};

class DocumentReadersTest : public ::testing::Test {
 protected:
  DocumentReadersTest() {
    readers_ = {&pdfs_, &pictures_};
    pdfs_.recognize_with(&recognizer_);
    pictures_.recognize_with(&recognizer_);
  }
  ReportPage reporter() {
    // The callback holds a pointer to the fixture and appends to it, so it must not outlive the
    // test.
    return [this](std::uint64_t page, std::uint64_t pages, bool ocr) { reported_.push_back({page, pages, ocr}); };
  }
  // An empty optional stands for a page that cannot be read. The path is the same for each call,
  // so a later document takes the place of the earlier one.
  std::expected<DocPages, std::string> pdf(std::vector<std::optional<MemoryPdfPageSpec>> pages, bool locked = false) {
    pdfs_.add("/docs/a.pdf", {locked, std::move(pages)});
    return read_pdf_text(readers_, "/docs/a.pdf", reporter(), control_);
  }

  platform::MemoryPdfReader pdfs_;
  platform::MemoryPictureReader pictures_;
  platform::MemoryTextRecognizer recognizer_;
  // Holds pointers to the readers above, not copies, so documents added after the constructor are
  // still found.
  DocumentReaders readers_;
  DocumentScanControl control_;
  std::vector<Reported> reported_;
};

MemoryPdfPageSpec text_page(std::string text) { return MemoryPdfPageSpec{.text = std::move(text)}; }

TEST(JoinRecognizedLines, KeepsLinesOfEnoughConfidence) {
  struct Case {
    RecognizedLine line;
    std::string joined;
  };
  // The limit is inclusive: 0.4 is kept and 0.39 is not. A line without a confidence is kept,
  // spaces around a line are cut, and a line with nothing left adds no empty line.
  const std::vector<Case> cases = {
      {{"low", 0.39f}, ""},
      {{"enough", 0.4f}, "enough\n"},
      {{" sure  ", 0.95f}, "sure\n"},
      {{"unrated", std::nullopt}, "unrated\n"},
      {{"   ", 0.9f}, ""},
      {{"", std::nullopt}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(join_recognized_lines({c.line}), c.joined) << c.line.text;
  EXPECT_EQ(join_recognized_lines({{"a", 0.9f}, {"b", 0.1f}, {"c", 0.5f}}), "a\nc\n");
}

TEST_F(DocumentReadersTest, TextPagesAreTakenAsTheyAreAndThinPagesAreRecognised) {
  recognizer_.queue(std::vector<RecognizedLine>{{"Short caption", 0.9f}, {"Zorblax stamp", 0.9f}});
  // The first page's 250 characters are enough to skip recognition. The second has 14 + 136 = 150,
  // which is thin, so it is drawn and recognised as well.
  const auto read = pdf({text_page(std::string(250, 'x')), text_page("Short caption " + std::string(136, 'y'))});
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(recognizer_.calls(), 1);
  // Two PDF pages give three entries, because what recognition adds to a thin page becomes an
  // entry of its own after the page's text. "Short caption" is already in that text and is not
  // repeated there, so counts and snippets do not see it twice.
  ASSERT_EQ(read->pages.size(), 3u);
  EXPECT_EQ(read->pages[0], (DocPage{std::string(250, 'x'), false}));
  EXPECT_FALSE(read->pages[1].ocr);
  EXPECT_EQ(read->pages[2], (DocPage{"Zorblax stamp\n", true}));
  EXPECT_EQ(reported_, (std::vector<Reported>{{0, 2, false}, {1, 2, true}}));
  // The one drawing is of the thin page, at three pixels to the page unit: 612 * 3 by 792 * 3.
  EXPECT_EQ(pdfs_.rendered(), (std::vector<std::pair<int, int>>{{1836, 2376}}));
  EXPECT_EQ(read->recognized, 1u);

  // A page recognised counts as such even when recognition found nothing the page lacked.
  recognizer_.queue(std::vector<RecognizedLine>{{"Short caption", 0.9f}});
  const auto nothing_new = pdf({text_page("Short caption")});
  ASSERT_TRUE(nothing_new) << nothing_new.error();
  EXPECT_EQ(nothing_new->pages, (std::vector<DocPage>{{"Short caption", false}}));
  EXPECT_EQ(nothing_new->recognized, 1u);
}

TEST_F(DocumentReadersTest, RotatedAndEmptyPages) {
  // A default answers as many calls as come, unlike queue, which supplies a single answer.
  recognizer_.set_default(std::vector<RecognizedLine>{{"Scanned words", 0.9f}});
  // A quarter turn swaps the sides, so the 612 by 792 page is drawn 2376 wide and 1836 high.
  MemoryPdfPageSpec turned{.text = "", .width = 612, .height = 792, .rotation = 270};
  MemoryPdfPageSpec empty{.text = "", .width = 0, .height = 0};
  const auto read = pdf({turned, empty});
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(pdfs_.rendered(), (std::vector<std::pair<int, int>>{{2376, 1836}}));
  // The page of zero size is counted as unreadable without being drawn, and the file still
  // succeeds through its other page.
  EXPECT_EQ(read->unreadable, 1u);
  EXPECT_EQ(read->pages[0], (DocPage{"Scanned words\n", true}));
}

TEST_F(DocumentReadersTest, PdfFailures) {
  EXPECT_EQ(pdf({text_page("x")}, true).error(), "is password protected");
  EXPECT_EQ(read_pdf_text(readers_, "/docs/none.pdf", reporter(), control_).error(), "could not be opened");
  recognizer_.set_default(std::unexpected(std::string("broken")));
  // Three pages fail in three ways: the recogniser gives an error, the page cannot be drawn, and
  // the page cannot be read. An error is returned because no page gave text; with one good page
  // the failures would just be counted.
  EXPECT_EQ(pdf({text_page(""), MemoryPdfPageSpec{.text = "", .drawable = false}, std::nullopt}).error(),
            "could not be read by text recognition");
  // Empty readers give the answer about the computer even for a path that was added earlier.
  EXPECT_EQ(read_pdf_text({}, "/docs/a.pdf", reporter(), control_).error(), "cannot be read on this computer");
  // A file whose reading ran out of time says so, not that recognition failed.
  using Kind = platform::ReadingFailure::Kind;
  const MemoryPdfPageSpec too_slow{.text = "", .reading_failure = Kind::TooSlow};
  const MemoryPdfPageSpec failed{.text = "", .reading_failure = Kind::RecognitionFailed};
  // One page that ran out of time decides the sentence, even when an earlier page failed in
  // recognition.
  EXPECT_EQ(pdf({failed, too_slow, std::nullopt}).error(), "took too long to read");
  EXPECT_EQ(pdf({failed, failed}).error(), "could not be read by text recognition");
  // Without a picture reader the file is not blamed either.
  EXPECT_EQ(read_image_text({}, "/docs/a.png", reporter(), control_).error(), "cannot be read on this computer");
}

// Running out of time, for one page or for the whole file, ends the reading there: the pages read
// are kept, the rest are counted as not read, and no later page is asked for.
TEST_F(DocumentReadersTest, RunningOutOfTimeEndsTheFileThere) {
  const MemoryPdfPageSpec too_slow{.text = "", .reading_failure = platform::ReadingFailure::Kind::TooSlow};
  const auto read = pdf(
      {text_page(std::string(250, 'x')), too_slow, text_page(std::string(250, 'y')), text_page(std::string(250, 'z'))});
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(read->timed_out);
  // The three are the slow page itself and the two after it, although both of those hold text that
  // could have been taken.
  EXPECT_EQ(read->unreadable, 3u);
  EXPECT_EQ(read->pages.front(), (DocPage{std::string(250, 'x'), false}));
  // pages_read holds page numbers from zero, so 1 is the slow second page.
  EXPECT_EQ(pdfs_.pages_read().back(), 1) << "no page after the one that ran out of time";

  // The file's time can also run out while a page is being taken, before its recognition.
  pdfs_.add("/docs/a.pdf",
            {false,
             {text_page(std::string(250, 'x')), text_page(std::string(250, 'y')), text_page(std::string(250, 'z'))},
             1});
  // With the trailing 1 in the document above, page 0 is taken and time runs out on page 1. Two of
  // the three pages are therefore counted as unread.
  const auto taking = read_pdf_text(readers_, "/docs/a.pdf", reporter(), control_);
  ASSERT_TRUE(taking) << taking.error();
  EXPECT_TRUE(taking->timed_out);
  EXPECT_EQ(taking->unreadable, 2u);
  EXPECT_EQ(taking->pages, (std::vector<DocPage>{{std::string(250, 'x'), false}}));
  EXPECT_EQ(pdfs_.pages_read().back(), 1) << "no page after the one that ran out of time";

  // A page that merely cannot be read does not end the file: the page after it is still taken and
  // timed_out stays false.
  const auto unhurried = pdf({text_page(std::string(250, 'x')), std::nullopt, text_page(std::string(250, 'y'))});
  ASSERT_TRUE(unhurried) << unhurried.error();
  EXPECT_FALSE(unhurried->timed_out);
  EXPECT_EQ(unhurried->unreadable, 1u);
}

TEST_F(DocumentReadersTest, AtMostAThousandPagesAndNoneAfterACancel) {
  // At 300 characters a page no recognition is needed, and a thousand pages come to 300,000 bytes,
  // well under the text limit, so the page limit is what stops the read.
  std::vector<std::optional<MemoryPdfPageSpec>> pages(1500, text_page(std::string(300, 'q')));
  const auto read = pdf(pages);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->pages.size(), 1000u);
  EXPECT_EQ(pdfs_.pages_read().back(), 999);

  // The reader does not clear the request, so the next read returns no pages. That is a success
  // with an empty list, not an error.
  control_.request_cancel();
  const auto cancelled = pdf(pages);
  ASSERT_TRUE(cancelled);
  EXPECT_TRUE(cancelled->pages.empty());
}

TEST_F(DocumentReadersTest, PictureFramesAreRecognisedWithTheirPageCounts) {
  const platform::GreyImage frame{1, 1, {0}};
  pictures_.add("/docs/one.png", {frame});
  // The unreadable frame sits in the middle to show that the frames after it are still read.
  pictures_.add("/docs/three.tif", {frame, platform::MemoryPictureReader::unreadable(), frame});
  recognizer_.set_default(std::vector<RecognizedLine>{{"Frame text", 0.8f}});

  auto one = read_image_text(readers_, "/docs/one.png", reporter(), control_);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->pages, (std::vector<DocPage>{{"Frame text\n", true}}));
  auto three = read_image_text(readers_, "/docs/three.tif", reporter(), control_);
  ASSERT_TRUE(three);
  EXPECT_EQ(three->pages.size(), 2u);
  EXPECT_EQ(three->unreadable, 1u);
  EXPECT_EQ(three->recognized, 2u);
  // The single frame is reported with a total of 0, not 1. The unreadable frame, number 1 of 3, is
  // reported like its neighbours, so the progress has no gap.
  EXPECT_EQ(reported_, (std::vector<Reported>{{0, 0, true}, {0, 3, true}, {1, 3, true}, {2, 3, true}}));

  EXPECT_EQ(read_image_text(readers_, "/docs/none.png", reporter(), control_).error(),
            "could not be opened as a picture");
  // A picture whose sole frame is unreadable gets the same sentence as a path that cannot be
  // opened.
  pictures_.add("/docs/bad.png", {platform::MemoryPictureReader::unreadable()});
  EXPECT_EQ(read_image_text(readers_, "/docs/bad.png", reporter(), control_).error(),
            "could not be opened as a picture");
  recognizer_.set_default(std::unexpected(std::string("no")));
  EXPECT_EQ(read_image_text(readers_, "/docs/one.png", reporter(), control_).error(),
            "could not be read by text recognition");
  // The refusal carries the picture's size, which goes into the sentence: 30000 * 30000 is 900
  // million pixels against the 50 million allowed.
  pictures_.add("/docs/huge.png",
                {std::unexpected(platform::FrameRefusal{platform::FrameRefusal::Kind::TooLarge, 30000, 30000})});
  EXPECT_EQ(read_image_text(readers_, "/docs/huge.png", reporter(), control_).error(),
            "is too large a picture to read (30000 × 30000 pixels; up to 50 million can be read)");
}

// A cancel stops a recognition under way: the reader returns what it has, without an error.
TEST_F(DocumentReadersTest, ACancelEndsARecognitionUnderWay) {
  const platform::GreyImage frame{1, 1, {0}};
  pictures_.add("/docs/slow.png", {frame, frame});
  recognizer_.run_until_cancelled();
  // Waiting for the first call makes sure the cancel arrives during a recognition. Sent earlier,
  // it would test the check before the frame instead.
  auto cancelling = std::async(std::launch::async, [&] {
    while (recognizer_.calls() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    control_.request_cancel();
  });
  const auto read = read_image_text(readers_, "/docs/slow.png", reporter(), control_);
  cancelling.get();
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(read->pages.empty());
  // The abandoned frame is not counted as unreadable, and the single recogniser call shows that
  // the second frame was not begun.
  EXPECT_EQ(read->unreadable, 0u);
  EXPECT_EQ(recognizer_.calls(), 1);
}

TEST(DocxText, RunsParagraphsTabsAndEntities) {
  struct Case {
    std::string body;
    std::string text;
  };
  // A paragraph's end gives a line break, and a tab or a break gives a space. An unknown entity
  // and a number that is no character (0xD800 is a surrogate) vanish, while a bare "&" stays. Text
  // counts inside w:t alone, and the self-closed w:t does not open one, so "outside" is left out.
  const std::vector<Case> cases = {
      {"<w:p><w:r><w:t>Hello</w:t></w:r></w:p><w:p><w:r><w:t>World</w:t></w:r></w:p>", "Hello\nWorld\n"},
      {"<w:r><w:t>A</w:t></w:r><w:r><w:tab/><w:t xml:space=\"preserve\">B </w:t></w:r>", "A B "},
      {"<w:t>Fish &amp; Chips</w:t>", "Fish & Chips"},
      {"<w:t>a&nbsp;b &#65;&#x42;&#xD800;</w:t>", "ab AB"},
      {"<w:t>R&D</w:t>", "R&D"},
      {"<w:instrText>not text</w:instrText><w:t/>outside<w:br/>", " "},
  };
  for (const auto& c : cases) EXPECT_EQ(docx_body_text(c.body), c.text) << c.body;
}

TEST(DocxText, ReadsTheMainPartOfAnArchive) {
  const std::string archive = test::make_zip(
      {{"[Content_Types].xml", "<Types/>"},
       {"word/document.xml", "<w:document><w:body><w:p><w:r><w:t>Zorblax</w:t></w:r></w:p></w:body></w:document>"}});
  EXPECT_EQ(read_docx_text(archive).value(), "Zorblax\n");
  // The archive itself is sound here; what makes it no Word document is that word/document.xml is
  // absent.
  EXPECT_EQ(read_docx_text(test::make_zip({{"word/other.xml", "x"}})).error(), "not a Word document");
  EXPECT_EQ(docx_failure_reason("damaged"), "could not be read (damaged)");
}

TEST(DocumentText, CapAndPlainTextDecoding) {
  // Five million bytes against a limit of four million.
  const std::vector<DocPage> even(5, DocPage{std::string(1'000'000, 'a'), false});
  EXPECT_EQ(total_text_bytes(cap_document_text(even)), 4'000'000u);
  // After 3,999,999 bytes one byte is left, and the next character needs two. It is dropped whole
  // so that the text stays valid UTF-8, and its page, now empty, goes with it.
  const std::vector<DocPage> split{{std::string(3'999'999, 'a'), false}, {"\xC3\xA9" + std::string(9, 'b'), true}};
  const auto capped = cap_document_text(split);
  EXPECT_EQ(total_text_bytes(capped), 3'999'999u);  // the limit falls inside a two-byte character
  EXPECT_EQ(capped.size(), 1u);

  // The length is given because the bytes contain zeros, at which a string made from the bare
  // literal would end.
  EXPECT_EQ(decode_plain_text(std::string("\xFF\xFEH\0i\0", 6)), "Hi");
  EXPECT_EQ(decode_plain_text(std::string("\xFE\xFF\0H\0i", 6)), "Hi");
  // The leading byte order mark is removed, and the invalid byte 0xFF becomes U+FFFD, written here
  // as its three UTF-8 bytes.
  EXPECT_EQ(decode_plain_text("\xEF\xBB\xBFok\xFF"), "ok\xEF\xBF\xBD");
}

}  // namespace
}  // namespace ferrowhistle::doc_terms

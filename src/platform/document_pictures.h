#pragma once
// What the desktop offers for reading documents that are not plain text: PDF files (page text,
// page boxes, drawing a page), picture files (frames as bounded thumbnails) and text recognition
// on a drawn picture. A page or frame is drawn and recognised in one call, so that a reader whose
// helper process does both never hands the drawn picture, or the recognition, to the program.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ferrowhistle::platform {

// An 8-bit grey picture, rows top to bottom without padding.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

struct RecognizedLine {
  std::string text;
  std::optional<float> confidence;  // 0 to 1
};

class TextRecognizer;

// Why a drawn page or frame gave no recognised lines.
struct ReadingFailure {
  enum class Kind {
    NotDrawn,           // the page or frame could not be drawn or decoded
    TooLarge,           // a frame refused by its size (width and height as the file states them)
    NoRecognizer,       // this computer has no text recognition
    RecognitionFailed,  // recognition could not run, or was stopped
    TooSlow,            // the reading missed its deadline
  };
  Kind kind = Kind::RecognitionFailed;
  int width = 0;
  int height = 0;
};

using RecognizedText = std::expected<std::vector<RecognizedLine>, ReadingFailure>;

class PdfPage {
 public:
  virtual ~PdfPage() = default;
  // The page's own text layer, UTF-8; empty when it has none.
  virtual std::string text() = 0;
  // The crop box in points, before rotation.
  virtual double crop_width() = 0;
  virtual double crop_height() = 0;
  // Clockwise rotation in degrees as the file states it.
  virtual int rotation() = 0;
  // The crop box drawn, turned by the page's rotation, at this pixel size; none when it cannot be drawn.
  virtual std::optional<GreyImage> render(int width, int height) = 0;
  // The page drawn at this pixel size and read by text recognition, by whatever the reader
  // recognises with.
  virtual RecognizedText recognize(int width, int height, const std::function<bool()>& cancelled) = 0;
};

class PdfDocument {
 public:
  virtual ~PdfDocument() = default;
  virtual bool is_locked() = 0;
  virtual int page_count() = 0;
  // None when the page cannot be taken from the file.
  virtual std::unique_ptr<PdfPage> page(int index) = 0;
  // Whether the reading ran out of its time: no page can be taken any more.
  virtual bool out_of_time() { return false; }
};

class PdfReader {
 public:
  virtual ~PdfReader() = default;
  // None when the file cannot be opened as a PDF (also when it is not a regular file: a pipe
  // under the name is never waited on).
  virtual std::unique_ptr<PdfDocument> open(const std::filesystem::path& path) = 0;
};

// A frame with more pixels than this is not decoded whole: its size is read first, and a JPEG frame
// is decoded scaled down (by 2, 4 or 8) to fit, any other refused. Decoding a larger one would cost
// gigabytes and many seconds that a cancel cannot shorten.
inline constexpr std::int64_t kMaxPicturePixels = 50'000'000;

// Why a frame gave no picture.
struct FrameRefusal {
  enum class Kind { Unreadable, TooLarge };
  Kind kind = Kind::Unreadable;
  int width = 0;  // for TooLarge: the frame's size as the file states it
  int height = 0;
};

class PictureFile {
 public:
  virtual ~PictureFile() = default;
  virtual int frame_count() = 0;
  // The frame decoded from the full image, turned by the file's orientation, scaled down so that
  // its longer side is at most max_side pixels; or why it cannot be decoded.
  virtual std::expected<GreyImage, FrameRefusal> thumbnail(int index, int max_side) = 0;
  // The frame's thumbnail read by text recognition, as PdfPage::recognize.
  virtual RecognizedText recognize(int index, int max_side, const std::function<bool()>& cancelled) = 0;
};

class PictureReader {
 public:
  virtual ~PictureReader() = default;
  // None when the file cannot be opened as a picture (also for a kind this system cannot decode,
  // and for anything but a regular file).
  virtual std::unique_ptr<PictureFile> open(const std::filesystem::path& path) = 0;
};

class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;
  // The lines found, in reading order; an error text when recognition could not run or was
  // stopped. cancelled is asked as recognition goes on; true stops it soon after.
  virtual std::expected<std::vector<RecognizedLine>, std::string> recognize(const GreyImage& image,
                                                                            const std::function<bool()>& cancelled) = 0;
};

// Recognition for a reader that draws and recognises in this process: the page drawn (or the
// frame's thumbnail) and read by `recognizer`, which may be null (NoRecognizer).
RecognizedText recognize_page_here(PdfPage& page, int width, int height, TextRecognizer* recognizer,
                                   const std::function<bool()>& cancelled);
RecognizedText recognize_frame_here(PictureFile& file, int index, int max_side, TextRecognizer* recognizer,
                                    const std::function<bool()>& cancelled);

}  // namespace ferrowhistle::platform

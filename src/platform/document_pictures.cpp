/*
 * Draws a PDF page or decodes a picture frame, then passes the grey image to a recogniser in the
 * same process. Both entry points share one last step, and every failure comes back as a
 * ReadingFailure kind.
 */
#include "platform/document_pictures.h"

namespace ferrowhistle::platform {
namespace {

RecognizedText recognized_here(const GreyImage& image, TextRecognizer* recognizer,
                               const std::function<bool()>& cancelled) {
  if (recognizer == nullptr) return std::unexpected(ReadingFailure{ReadingFailure::Kind::NoRecognizer});
  auto lines = recognizer->recognize(image, cancelled);
  // The recogniser's error text is dropped here; a stop and a failure to run give the same kind.
  if (!lines) return std::unexpected(ReadingFailure{ReadingFailure::Kind::RecognitionFailed});
  return std::move(*lines);
}

}  // namespace

RecognizedText recognize_page_here(PdfPage& page, int width, int height, TextRecognizer* recognizer,
                                   const std::function<bool()>& cancelled) {
  const auto image = page.render(width, height);
  if (!image) return std::unexpected(ReadingFailure{ReadingFailure::Kind::NotDrawn});
  return recognized_here(*image, recognizer, cancelled);
}

RecognizedText recognize_frame_here(PictureFile& file, int index, int max_side, TextRecognizer* recognizer,
                                    const std::function<bool()>& cancelled) {
  const auto frame = file.thumbnail(index, max_side);
  // Only this refusal carries the frame's stated size on to the caller.
  if (!frame && frame.error().kind == FrameRefusal::Kind::TooLarge) {
    return std::unexpected(ReadingFailure{ReadingFailure::Kind::TooLarge, frame.error().width, frame.error().height});
  }
  if (!frame) return std::unexpected(ReadingFailure{ReadingFailure::Kind::NotDrawn});
  // Decoding takes no cancel check, so a cancel made meanwhile is caught here before recognition
  // starts. An empty function means no cancelling; calling it would throw.
  if (cancelled && cancelled()) return std::unexpected(ReadingFailure{ReadingFailure::Kind::RecognitionFailed});
  return recognized_here(*frame, recognizer, cancelled);
}

}  // namespace ferrowhistle::platform

/*
 * Turns a grey image into lines of text, each with a confidence, using one Tesseract engine. A
 * call checks the picture, then holds the lock while it loads the engine if needed, recognises,
 * copies the lines out and clears the engine's results for the next call.
 */
#include "platform/linux/document_reader/tesseract_text_recognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

namespace ferrowhistle::platform {
namespace {

// Tesseract asks after every word whether to go on.
bool stop_requested(void* cancelled, int) { return (*static_cast<const std::function<bool()>*>(cancelled))(); }

}  // namespace

// Defined here and not in the header, where TessBaseAPI is only declared and the unique_ptr could
// not delete it.
TesseractTextRecognizer::TesseractTextRecognizer() = default;

TesseractTextRecognizer::~TesseractTextRecognizer() {
  if (api_) api_->End();
}

std::expected<std::vector<RecognizedLine>, std::string> TesseractTextRecognizer::recognize(
    const GreyImage& image, const std::function<bool()>& cancelled) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) {
    return std::unexpected(std::string("empty picture"));
  }
  std::lock_guard lock(mutex_);
  if (!api_) {
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // api_ is set only after this succeeds, so a failed load is tried again at the next call.
    if (api->Init(nullptr, "eng") != 0) return std::unexpected(std::string("the English recognition data is missing"));
    api_ = std::move(api);
  }
  tesseract::TessBaseAPI& api = *api_;
  api.SetImage(image.pixels.data(), image.width, image.height, 1, image.width);
  api.SetSourceResolution(300);
  tesseract::ETEXT_DESC monitor;
  // An empty function would throw when called, so the monitor gets none.
  if (cancelled) {
    monitor.cancel = stop_requested;
    monitor.cancel_this = const_cast<std::function<bool()>*>(&cancelled);
  }
  if (api.Recognize(&monitor) != 0) {
    api.Clear();
    return std::unexpected(std::string("recognition failed"));
  }
  // Asked once more, so that a stop Recognize did not report as a failure does not pass partial
  // text off as the result.
  if (cancelled && cancelled()) {
    api.Clear();
    return std::unexpected(std::string("recognition stopped"));
  }
  std::vector<RecognizedLine> lines;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (it) {
    do {
      std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
      if (!text) continue;
      // Tesseract's confidence runs from 0 to 100: 87 becomes 0.87.
      lines.push_back({text.get(), it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f});
    } while (it->Next(tesseract::RIL_TEXTLINE));
  }
  // The iterator points into the engine's results, so it goes before they are cleared.
  it.reset();
  api.Clear();
  return lines;
}

}  // namespace ferrowhistle::platform

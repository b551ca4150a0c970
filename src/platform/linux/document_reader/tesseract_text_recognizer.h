#pragma once
// Text recognition through tesseract with its English data, line by line.
#include <memory>
#include <mutex>

#include "platform/document_pictures.h"

namespace tesseract {
class TessBaseAPI;
}

namespace ferrowhistle::platform {

class TesseractTextRecognizer final : public TextRecognizer {
 public:
  TesseractTextRecognizer();
  ~TesseractTextRecognizer() override;
  std::expected<std::vector<RecognizedLine>, std::string> recognize(const GreyImage& image,
                                                                    const std::function<bool()>& cancelled) override;

 private:
  // One engine at a time: a tesseract instance is not safe to share between threads.
  std::mutex mutex_;
  // Loaded with the first picture and kept for the next pages: loading the data costs more than
  // recognising a short page.
  std::unique_ptr<tesseract::TessBaseAPI> api_;
};

}  // namespace ferrowhistle::platform

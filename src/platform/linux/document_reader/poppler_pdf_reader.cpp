/*
 * Opens a PDF with poppler and hands out pages that give their text, size and rotation and can be
 * drawn as grey images. open() wraps the loaded document, the document makes a page wrapper on
 * request, and the recogniser pointer is handed down unowned through both. Drawing turns the
 * wanted pixel size into a resolution for each axis, lets poppler render, and passes the result to
 * to_grey. A failed step gives null or an empty optional.
 */
#include "platform/linux/document_reader/poppler_pdf_reader.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include "util/regular_file.h"

namespace ferrowhistle::platform {
namespace {

int rotation_degrees(poppler::page::orientation_enum orientation) {
  switch (orientation) {
    case poppler::page::landscape:
      return 90;
    case poppler::page::upside_down:
      return 180;
    case poppler::page::seascape:
      return 270;
    case poppler::page::portrait:
      break;
  }
  return 0;
}

// The drawn page as grey levels; poppler draws 32-bit xRGB/ARGB words in native byte order.
std::optional<GreyImage> to_grey(const poppler::image& image) {
  // The shifts below fit only this word layout, so an image in another format is refused.
  if (!image.is_valid() || image.format() != poppler::image::format_argb32) return std::nullopt;
  GreyImage grey{image.width(), image.height(), {}};
  grey.pixels.resize(static_cast<std::size_t>(grey.width) * grey.height);
  for (int y = 0; y < grey.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(image.const_data() +
                                                             static_cast<std::ptrdiff_t>(y) * image.bytes_per_row());
    for (int x = 0; x < grey.width; ++x) {
      const std::uint32_t pixel = row[x];
      const unsigned r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
      // The weights add up to 1000, so white stays 255 and the result fits a byte; pure red gives
      // 255 * 299 / 1000 = 76.
      grey.pixels[static_cast<std::size_t>(y) * grey.width + x] =
          static_cast<std::uint8_t>((r * 299 + g * 587 + b * 114) / 1000);
    }
  }
  return grey;
}

class PopplerPage final : public PdfPage {
 public:
  PopplerPage(std::unique_ptr<poppler::page> page, TextRecognizer* recognizer)
      : page_(std::move(page)), recognizer_(recognizer) {}
  std::string text() override {
    const poppler::byte_array bytes = page_->text().to_utf8();
    return std::string(bytes.begin(), bytes.end());
  }
  double crop_width() override { return page_->page_rect(poppler::crop_box).width(); }
  double crop_height() override { return page_->page_rect(poppler::crop_box).height(); }
  int rotation() override { return rotation_degrees(page_->orientation()); }
  std::optional<GreyImage> render(int width, int height) override {
    // The crop box is measured before rotation, so at 90 or 270 degrees its sides change places to
    // match the drawn page.
    const bool turned = rotation() % 180 == 90;
    const double points_wide = turned ? crop_height() : crop_width();
    const double points_high = turned ? crop_width() : crop_height();
    // Both are divisors below.
    if (points_wide <= 0 || points_high <= 0) return std::nullopt;
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_paper_color(0xFFFFFFFF);
    // The page's own rotation is applied by the renderer.
    return to_grey(renderer.render_page(page_.get(), 72.0 * width / points_wide, 72.0 * height / points_high));
  }
  RecognizedText recognize(int width, int height, const std::function<bool()>& cancelled) override {
    return recognize_page_here(*this, width, height, recognizer_, cancelled);
  }

 private:
  std::unique_ptr<poppler::page> page_;
  TextRecognizer* recognizer_;
};

class PopplerDocument final : public PdfDocument {
 public:
  PopplerDocument(std::unique_ptr<poppler::document> document, TextRecognizer* recognizer)
      : document_(std::move(document)), recognizer_(recognizer) {}
  // A PDF that needs a password still loads and is reported here; a null from open() means it
  // could not be loaded at all.
  bool is_locked() override { return document_->is_locked(); }
  int page_count() override { return document_->pages(); }
  std::unique_ptr<PdfPage> page(int index) override {
    // create_page hands over ownership. The page still reads from its document but does not keep
    // it alive, so it must be dropped first.
    std::unique_ptr<poppler::page> page(document_->create_page(index));
    if (!page) return nullptr;
    return std::make_unique<PopplerPage>(std::move(page), recognizer_);
  }

 private:
  std::unique_ptr<poppler::document> document_;
  TextRecognizer* recognizer_;
};

}  // namespace

std::unique_ptr<PdfDocument> PopplerPdfReader::open(const std::filesystem::path& path) {
  auto opened = regular_file::open_regular_file(path);
  if (!opened) return nullptr;
  // Reached under the descriptor's name: the checked regular file is what poppler opens (and
  // keeps open), whatever happens to the path meanwhile.
  std::unique_ptr<poppler::document> document(poppler::document::load_from_file(opened->descriptor_path()));
  if (!document) return nullptr;
  return std::make_unique<PopplerDocument>(std::move(document), recognizer_);
}

}  // namespace ferrowhistle::platform

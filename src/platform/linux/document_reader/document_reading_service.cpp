#include "platform/linux/document_reader/document_reading_service.h"

#include <sys/resource.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "platform/linux/document_reader/document_reading_protocol.h"
#include "platform/linux/document_reader/leptonica_picture_reader.h"
#include "platform/linux/document_reader/poppler_pdf_reader.h"
#include "platform/linux/document_reader/tesseract_text_recognizer.h"

namespace ferrowhistle::platform {
namespace {

// Far beyond any size the scan asks for; a larger request is refused before anything is drawn.
constexpr int kMaxDrawnSide = 10'000;

void send(std::ostream& out, const std::optional<std::string>& payload) {
  if (payload) {
    out << document_reading::answer(*payload);
  } else {
    out << document_reading::kNone << '\n';
  }
  out.flush();
}

std::optional<std::string> image(const std::optional<GreyImage>& drawn) {
  if (!drawn) return std::nullopt;
  return document_reading::encode_image(*drawn);
}

bool drawable(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxDrawnSide && height <= kMaxDrawnSide;
}

class PdfServer {
 public:
  explicit PdfServer(std::unique_ptr<PdfDocument> document) : document_(std::move(document)) {}

  std::optional<std::string> answer(std::string_view verb, std::istream& arguments) {
    int index = -1;
    if (!(arguments >> index) || index < 0 || index >= document_->page_count()) return std::nullopt;
    PdfPage* page = page_at(index);
    if (page == nullptr) return std::nullopt;
    if (verb == "page") return document_reading::page_box({page->crop_width(), page->crop_height(), page->rotation()});
    if (verb == "text") return page->text();
    int width = 0;
    int height = 0;
    if (!(arguments >> width >> height) || !drawable(width, height)) return std::nullopt;
    if (verb == "render") return image(page->render(width, height));
    if (verb == "recognize") return document_reading::encode_recognized(page->recognize(width, height, {}));
    return std::nullopt;
  }

 private:
  // The page of the last request is kept open: its box, text and drawing are asked in turn.
  PdfPage* page_at(int index) {
    if (index != index_) {
      page_.reset();
      page_ = document_->page(index);
      index_ = index;
    }
    return page_.get();
  }

  std::unique_ptr<PdfDocument> document_;
  std::unique_ptr<PdfPage> page_;
  int index_ = -1;
};

}  // namespace

bool limit_this_process(std::uint64_t memory_bytes, unsigned cpu_seconds) {
  const rlimit memory{memory_bytes, memory_bytes};
  // The soft limit sends SIGXCPU, which ends the process; the hard one a second later SIGKILL.
  const rlimit cpu{cpu_seconds, cpu_seconds + 1};
  const rlimit none{0, 0};
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer build has reserved terabytes of address space for its shadow before main: any
  // limit on it would make every later allocation fail. Under AddressSanitizer the program starts
  // the helper with the sanitizer's own resident-memory limit instead.
  (void)memory;
  const bool address_space_limited = true;
#else
  const bool address_space_limited = ::setrlimit(RLIMIT_AS, &memory) == 0;
#endif
  return address_space_limited && ::setrlimit(RLIMIT_CPU, &cpu) == 0 && ::setrlimit(RLIMIT_FSIZE, &none) == 0 &&
         ::setrlimit(RLIMIT_CORE, &none) == 0;
}

void serve_document_reading(std::string_view kind, const std::filesystem::path& path, std::istream& in,
                            std::ostream& out) {
  // Recognition runs here, within this process's limits, and ends with it.
  TesseractTextRecognizer recognizer;
  std::optional<PdfServer> pdf;
  std::unique_ptr<PictureFile> picture;
  if (kind == document_reading::kPdf) {
    auto document = PopplerPdfReader(&recognizer).open(path);
    if (!document) return send(out, std::nullopt);
    send(out, document_reading::pdf_opening({document->is_locked(), document->page_count()}));
    pdf.emplace(std::move(document));
  } else if (kind == document_reading::kPicture) {
    picture = LeptonicaPictureReader(&recognizer).open(path);
    if (!picture) return send(out, std::nullopt);
    send(out, std::to_string(picture->frame_count()));
  } else {
    return send(out, std::nullopt);
  }

  std::string line;
  while (std::getline(in, line)) {
    std::istringstream arguments(line);
    std::string verb;
    arguments >> verb;
    if (pdf) {
      send(out, pdf->answer(verb, arguments));
      continue;
    }
    int index = -1;
    int max_side = 0;
    const bool valid =
        arguments >> index >> max_side && index >= 0 && index < picture->frame_count() && drawable(max_side, max_side);
    if (valid && verb == "thumbnail") {
      send(out, document_reading::encode_frame(picture->thumbnail(index, max_side)));
    } else if (valid && verb == "recognize") {
      send(out, document_reading::encode_recognized(picture->recognize(index, max_side, {})));
    } else {
      send(out, std::nullopt);
    }
  }
}

}  // namespace ferrowhistle::platform

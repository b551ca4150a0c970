#pragma once
// What the document reading helper and the program say to each other. Requests are lines
// ("page 3", "text 3", "render 3 800 600", "recognize 3 800 600", "thumbnail 0 4000",
// "recognize 0 4000"); each answer is a line "none" or
// "ok <byte count>" followed by that many bytes. The helper's first answer, before any request,
// is the opening of its file.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/document_pictures.h"

namespace ferrowhistle::platform::document_reading {

inline constexpr std::string_view kPdf = "pdf";
inline constexpr std::string_view kPicture = "picture";
inline constexpr std::string_view kNone = "none";
inline constexpr std::size_t kMaxHeaderBytes = 32;

// The answer carrying this payload, header included.
std::string answer(std::string_view payload);
// The byte count of an "ok" header; none for anything else.
std::optional<std::size_t> payload_size(std::string_view header);

struct PdfOpening {
  bool locked = false;
  int pages = 0;
};
std::string pdf_opening(const PdfOpening& opening);
std::optional<PdfOpening> parse_pdf_opening(std::string_view payload);

// A picture file's frame count.
std::optional<int> parse_count(std::string_view payload);

struct PageBox {
  double width = 0;
  double height = 0;
  int rotation = 0;
};
std::string page_box(const PageBox& box);
std::optional<PageBox> parse_page_box(std::string_view payload);

// "<width> <height>\n" and the grey levels.
std::string encode_image(const GreyImage& image);
std::optional<GreyImage> decode_image(std::string_view payload);

// A picture frame: its image, or "too-large <width> <height>" for a frame refused by its size;
// none for a frame that cannot be decoded.
std::optional<std::string> encode_frame(const std::expected<GreyImage, FrameRefusal>& frame);
std::expected<GreyImage, FrameRefusal> decode_frame(const std::optional<std::string>& payload);

// Recognised lines ("lines <count>", then for each "<confidence or -> <byte count>" and its text
// on lines of their own), or why there are none ("not-drawn", "too-large <width> <height>",
// "failed").
std::string encode_recognized(const RecognizedText& text);
// None for a payload that is none of these.
std::optional<RecognizedText> decode_recognized(std::string_view payload);

}  // namespace ferrowhistle::platform::document_reading

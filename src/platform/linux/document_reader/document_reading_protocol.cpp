/*
 * Turns what the helper and the program tell each other into text payloads and back; each parser
 * must keep to the layout its encoder writes. An answer is a payload behind a header with its byte
 * count, which payload_size reads back. Numbers are parsed through read_all, and a payload that
 * does not fit gives no value or, for a frame, a default refusal. Nothing is kept between calls.
 */
#include "platform/linux/document_reader/document_reading_protocol.h"

#include <fmt/format.h>

#include <sstream>

namespace ferrowhistle::platform::document_reading {
namespace {

// Whitespace-separated values that must fill the whole text.
template <typename... Values>
bool read_all(std::string_view text, Values&... values) {
  std::istringstream in{std::string(text)};
  // A new stream takes the global locale, which may expect a decimal comma or digit grouping;
  // fmt::format writes numbers without regard to it, so 612.5 has to be read the classic way.
  in.imbue(std::locale::classic());
  (in >> ... >> values);
  // Tested before the trailing blanks are skipped, since std::ws may set the fail bit itself when
  // the last number already reached the end. "3 4" passes; "3 4x" leaves the x unread and is
  // refused.
  if (in.fail()) return false;
  in >> std::ws;
  return in.eof();
}

}  // namespace

// The count marks the end, so a payload may itself hold newlines: "3 4" goes out as "ok 3", a
// newline and those three bytes.
std::string answer(std::string_view payload) { return fmt::format("ok {}\n{}", payload.size(), payload); }

std::optional<std::size_t> payload_size(std::string_view header) {
  if (!header.starts_with("ok ")) return std::nullopt;
  std::size_t size = 0;
  if (!read_all(header.substr(3), size)) return std::nullopt;
  return size;
}

std::string pdf_opening(const PdfOpening& opening) {
  return fmt::format("{} {}", opening.locked ? 1 : 0, opening.pages);
}

std::optional<PdfOpening> parse_pdf_opening(std::string_view payload) {
  int locked = 0;
  PdfOpening opening;
  if (!read_all(payload, locked, opening.pages) || opening.pages < 0) return std::nullopt;
  opening.locked = locked != 0;
  return opening;
}

std::optional<int> parse_count(std::string_view payload) {
  int count = 0;
  // A number too large for int fails inside read_all, so it is refused as a negative one is.
  if (!read_all(payload, count) || count < 0) return std::nullopt;
  return count;
}

// fmt writes a double with the fewest digits that read back to the same value, so the box arrives
// unchanged.
std::string page_box(const PageBox& box) { return fmt::format("{} {} {}", box.width, box.height, box.rotation); }

std::optional<PageBox> parse_page_box(std::string_view payload) {
  PageBox box;
  if (!read_all(payload, box.width, box.height, box.rotation)) return std::nullopt;
  return box;
}

std::string encode_image(const GreyImage& image) {
  std::string out = fmt::format("{} {}\n", image.width, image.height);
  out.append(image.pixels.begin(), image.pixels.end());
  return out;
}

std::optional<GreyImage> decode_image(std::string_view payload) {
  const std::size_t newline = payload.find('\n');
  // The first newline ends the header; later bytes of the same value are pixels.
  if (newline == std::string_view::npos || newline > kMaxHeaderBytes) return std::nullopt;
  GreyImage image;
  if (!read_all(payload.substr(0, newline), image.width, image.height)) return std::nullopt;
  if (image.width <= 0 || image.height <= 0) return std::nullopt;
  const std::string_view pixels = payload.substr(newline + 1);
  // Dividing avoids width times height, which could overflow; width is known to be positive here.
  // For 3 by 2, six bytes give 2 and remainder 0; seven also give 2, but the remainder 1 refuses
  // them.
  if (pixels.size() / static_cast<std::size_t>(image.width) != static_cast<std::size_t>(image.height) ||
      pixels.size() % static_cast<std::size_t>(image.width) != 0) {
    return std::nullopt;
  }
  image.pixels.assign(pixels.begin(), pixels.end());
  return image;
}

constexpr std::string_view kTooLarge = "too-large ";

std::optional<std::string> encode_frame(const std::expected<GreyImage, FrameRefusal>& frame) {
  if (frame) return encode_image(*frame);
  // Other refusals lose their kind here: the service sends "none" for them, and decode_frame turns
  // a missing payload into a default refusal.
  if (frame.error().kind != FrameRefusal::Kind::TooLarge) return std::nullopt;
  return fmt::format("{}{} {}", kTooLarge, frame.error().width, frame.error().height);
}

std::expected<GreyImage, FrameRefusal> decode_frame(const std::optional<std::string>& payload) {
  if (!payload) return std::unexpected(FrameRefusal{});
  // An encoded image starts with its width in digits, so it cannot be mistaken for this prefix.
  if (payload->starts_with(kTooLarge)) {
    FrameRefusal refusal{FrameRefusal::Kind::TooLarge, 0, 0};
    if (!read_all(std::string_view(*payload).substr(kTooLarge.size()), refusal.width, refusal.height)) {
      return std::unexpected(FrameRefusal{});
    }
    return std::unexpected(refusal);
  }
  auto image = decode_image(*payload);
  if (!image) return std::unexpected(FrameRefusal{});
  return std::move(*image);
}

constexpr std::string_view kLines = "lines ";
constexpr std::string_view kNotDrawn = "not-drawn";
constexpr std::string_view kFailed = "failed";

std::string encode_recognized(const RecognizedText& text) {
  if (!text) {
    // Kinds without a case of their own travel as "failed" and come back as RecognitionFailed.
    switch (text.error().kind) {
      case ReadingFailure::Kind::NotDrawn:
        return std::string(kNotDrawn);
      case ReadingFailure::Kind::TooLarge:
        return fmt::format("{}{} {}", kTooLarge, text.error().width, text.error().height);
      default:
        return std::string(kFailed);
    }
  }
  std::string out = fmt::format("{}{}\n", kLines, text->size());
  for (const RecognizedLine& line : *text) {
    const std::string confidence = line.confidence ? fmt::format("{}", *line.confidence) : "-";
    // The size counts bytes, not characters, and lets a text contain newlines. "Hi" with
    // confidence 0.5 becomes "0.5 2", then "Hi", each ended by a newline.
    out += fmt::format("{} {}\n{}\n", confidence, line.text.size(), line.text);
  }
  return out;
}

// The result has two layers: an empty optional means a malformed payload, while an error inside it
// is a failure the helper reported.
std::optional<RecognizedText> decode_recognized(std::string_view payload) {
  using Kind = ReadingFailure::Kind;
  if (payload == kNotDrawn) return std::unexpected(ReadingFailure{Kind::NotDrawn});
  if (payload == kFailed) return std::unexpected(ReadingFailure{Kind::RecognitionFailed});
  if (payload.starts_with(kTooLarge)) {
    ReadingFailure failure{Kind::TooLarge};
    if (!read_all(payload.substr(kTooLarge.size()), failure.width, failure.height)) return std::nullopt;
    return std::unexpected(failure);
  }
  if (!payload.starts_with(kLines)) return std::nullopt;
  std::size_t newline = payload.find('\n');
  std::size_t count = 0;
  if (newline == std::string_view::npos || !read_all(payload.substr(kLines.size(), newline - kLines.size()), count)) {
    return std::nullopt;
  }
  std::vector<RecognizedLine> lines;
  std::string_view rest = payload.substr(newline + 1);
  // Nothing is reserved from count, so a count larger than the lines present ends at the first
  // missing header.
  for (std::size_t i = 0; i < count; ++i) {
    newline = rest.find('\n');
    if (newline == std::string_view::npos || newline > kMaxHeaderBytes) return std::nullopt;
    const std::string_view header = rest.substr(0, newline);
    const std::size_t blank = header.find(' ');
    std::size_t size = 0;
    if (blank == std::string_view::npos || !read_all(header.substr(blank + 1), size)) return std::nullopt;
    rest.remove_prefix(newline + 1);
    if (rest.size() < size + 1 || rest[size] != '\n') return std::nullopt;
    RecognizedLine line{std::string(rest.substr(0, size)), std::nullopt};
    if (header.substr(0, blank) != "-") {
      float confidence = 0;
      if (!read_all(header.substr(0, blank), confidence)) return std::nullopt;
      line.confidence = confidence;
    }
    lines.push_back(std::move(line));
    rest.remove_prefix(size + 1);
  }
  // Bytes left over mean the count and the lines disagree, so the whole payload is refused.
  if (!rest.empty()) return std::nullopt;
  return lines;
}

}  // namespace ferrowhistle::platform::document_reading

/*
 * Turns PDF files, pictures and plain text bytes into document text. The PDF reader takes each
 * page's own text first and asks for recognition only when that text is short, then adds just the
 * lines the page lacked; the picture reader recognises each frame it reaches. Both check for
 * cancellation and text size before each page and count failures as they go. They return an error
 * text only when nothing could be read, and otherwise a result that may be partial.
 */
#include "services/doc_terms/document_readers.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/platform_words.h"
#include "services/cleanup/self_corrections.h"
#include "util/byte_encodings.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::doc_terms {
namespace {

constexpr std::string_view kRecognitionFailed = "could not be read by text recognition";
constexpr std::string_view kNoRecognition =
    text::joined<"cannot be read by text recognition on ", platform::words::kThisComputer>;
constexpr std::string_view kNoReader = text::joined<"cannot be read on ", platform::words::kThisComputer>;
constexpr std::string_view kNotAPicture = "could not be opened as a picture";
constexpr std::string_view kUnreadableName = "has a name that cannot be read";

std::size_t alphanumeric_count(std::string_view text) {
  std::size_t count = 0;
  for (const char32_t c : utf8::decode_all(text)) count += text::is_alphanumeric(c) ? 1 : 0;
  return count;
}

bool has_readable_name(const std::filesystem::path& path) { return utf8::is_valid(path.native()); }

constexpr std::string_view kTooSlow = "took too long to read";

// The caller supplies the wording for a picture that was not drawn; a kind without wording of its
// own falls through to the general recognition message.
std::string failure_text(const platform::ReadingFailure& failure, std::string_view not_drawn) {
  using Kind = platform::ReadingFailure::Kind;
  switch (failure.kind) {
    case Kind::NotDrawn:
      return std::string(not_drawn);
    case Kind::TooLarge:
      return fmt::format("is too large a picture to read ({} × {} pixels; up to {} million can be read)", failure.width,
                         failure.height, platform::kMaxPicturePixels / 1'000'000);
    case Kind::NoRecognizer:
      return std::string(kNoRecognition);
    case Kind::TooSlow:
      return std::string(kTooSlow);
    case Kind::RecognitionFailed:
      break;
  }
  return std::string(kRecognitionFailed);
}

// The returned function holds a reference, so control must outlive each use of it.
std::function<bool()> cancel_check(const DocumentScanControl& control) {
  return [&control] { return control.cancel_requested(); };
}

// The recognised page text drawn for a page with too little text of its own.
std::expected<std::string, platform::ReadingFailure> recognize_page(platform::PdfPage& page,
                                                                    const DocumentScanControl& control) {
  double width = page.crop_width();
  double height = page.crop_height();
  // Brings negative and large angles into 0 to 179: -90 and 270 both give 90, a quarter turn, for
  // which the drawn width and height change places.
  const int rotation = ((page.rotation() % 180) + 180) % 180;
  if (rotation == 90) std::swap(width, height);
  // Too small to draw: no recognition is asked for.
  if (!(width > 1.0) || !(height > 1.0)) return std::unexpected(platform::ReadingFailure{});
  // The longer side is held to kMaxRenderSide and the enlargement to kMaxRenderScale. A 595 by 842
  // page could grow 4.75 times but is held to 3, giving 1785 by 2526; a 2000 by 1000 page grows 2
  // times, to 4000 by 2000.
  const double scale = std::min(kMaxRenderSide / std::max(width, height), kMaxRenderScale);
  const auto lines = page.recognize(static_cast<int>(std::round(scale * width)),
                                    static_cast<int>(std::round(scale * height)), cancel_check(control));
  if (!lines) return std::unexpected(lines.error());
  return join_recognized_lines(*lines);
}

// The recognised lines that the page's own text lacks, each followed by "\n".
std::string new_recognized_lines(std::string_view recognized, std::string_view own_text) {
  // Lines are compared by normalised key against the key of the whole page, so a line counts as
  // present wherever it stands in the page's own text. A line whose key is empty is dropped, and a
  // line recognised twice is kept twice, because own_key does not grow.
  const std::string own_key = cleanup::normalize_alnum_lower(own_text);
  std::string kept;
  std::size_t pos = 0;
  while (pos < recognized.size()) {
    std::size_t end = recognized.find('\n', pos);
    if (end == std::string_view::npos) end = recognized.size();
    const std::string_view line = recognized.substr(pos, end - pos);
    const std::string key = cleanup::normalize_alnum_lower(line);
    if (!key.empty() && own_key.find(key) == std::string::npos) {
      kept.append(line);
      kept.push_back('\n');
    }
    pos = end + 1;
  }
  return kept;
}

// Asked before a page is read, so the collected text can pass the limit by what the last page
// added; cap_document_text makes the exact cut.
bool stop_reading(const DocumentScanControl& control, const std::vector<DocPage>& pages) {
  return control.cancel_requested() || total_text_bytes(pages) > kMaxDocTextBytes;
}

}  // namespace

// report_page must hold a function, since calling an empty std::function throws. It is told of a
// page before any recognition of that page starts.
std::expected<DocPages, std::string> read_pdf_text(const DocumentReaders& readers, const std::filesystem::path& path,
                                                   const ReportPage& report_page, const DocumentScanControl& control) {
  if (readers.pdfs == nullptr) return std::unexpected(std::string(kNoReader));
  if (!has_readable_name(path)) return std::unexpected(std::string(kUnreadableName));
  const auto document = readers.pdfs->open(path);
  if (!document) return std::unexpected(std::string("could not be opened"));
  if (document->is_locked()) return std::unexpected(std::string("is password protected"));
  // Pages beyond kMaxDocPages are neither read nor counted as unreadable.
  const int n = std::min(document->page_count(), kMaxDocPages);
  DocPages result;
  std::uint64_t attempted = 0;
  std::uint64_t failed = 0;
  for (int i = 0; i < n; ++i) {
    if (stop_reading(control, result.pages)) break;
    ++attempted;
    const auto page = document->page(i);
    if (!page) {
      ++failed;
      // Out of time for the whole file while taking the page: no later page can be taken either.
      if (document->out_of_time()) {
        result.timed_out = true;
        // Counts only the pages after this one; this page is in failed, which is added after the
        // loop. With 10 pages and time running out at index 3, that is 6 here and 1 from failed, 7
        // in all if the earlier pages were read.
        result.unreadable = static_cast<std::uint64_t>(n - 1 - i);
        break;
      }
      continue;
    }
    std::string own = page->text();
    if (alphanumeric_count(own) >= kMinPageAlnum) {
      report_page(i, n, false);
      result.pages.push_back({std::move(own), false});
      continue;
    }
    report_page(i, n, true);
    const auto recognized = recognize_page(*page, control);
    // A page whose recognition a cancel stopped is not read, rather than unreadable.
    if (!recognized && control.cancel_requested()) break;
    std::string added;
    if (recognized) {
      ++result.recognized;
      added = new_recognized_lines(*recognized, own);
    } else {
      ++failed;
      // Out of time, for the page or the whole file: no later page can be read either.
      if (recognized.error().kind == platform::ReadingFailure::Kind::TooSlow) {
        result.timed_out = true;
        result.unreadable = static_cast<std::uint64_t>(n - 1 - i);
      }
    }
    // Own text and added lines become separate entries, because each entry carries a single ocr
    // mark, so one page can give two. When both are blank, the blank own text still goes in as an
    // entry. This flag is taken before own is moved from.
    const bool own_has_text = !text::is_blank(own);
    if (own_has_text) result.pages.push_back({std::move(own), false});
    if (!added.empty()) result.pages.push_back({std::move(added), true});
    if (!own_has_text && added.empty()) result.pages.push_back({std::move(own), false});
    if (result.timed_out) break;
  }
  result.unreadable += failed;
  const bool nothing_found =
      std::ranges::none_of(result.pages, [](const DocPage& page) { return !text::is_blank(page.text); });
  // Short own text from a page whose recognition failed is enough to keep the file from being an
  // error. A cancelled page is counted in attempted but not in failed, so a cancel yields the
  // partial result instead. A document without pages gives an empty result.
  if (attempted > 0 && failed == attempted && nothing_found) {
    return std::unexpected(std::string(result.timed_out ? kTooSlow : kRecognitionFailed));
  }
  return result;
}

std::expected<DocPages, std::string> read_image_text(const DocumentReaders& readers, const std::filesystem::path& path,
                                                     const ReportPage& report_page,
                                                     const DocumentScanControl& control) {
  if (!has_readable_name(path)) return std::unexpected(std::string(kUnreadableName));
  // No picture reader on this computer is no fault of the file.
  if (readers.pictures == nullptr) return std::unexpected(std::string(kNoReader));
  const auto picture = readers.pictures->open(path);
  if (!picture) return std::unexpected(std::string(kNotAPicture));
  const int count = picture->frame_count();
  if (count <= 0) return std::unexpected(std::string(kNotAPicture));
  const int n = std::min(count, kMaxDocPages);
  // A single-frame picture reports a page count of 0.
  const std::uint64_t reported_pages = n > 1 ? static_cast<std::uint64_t>(n) : 0;
  DocPages result;
  std::uint64_t attempted = 0;
  std::string first_failure;
  for (int i = 0; i < n; ++i) {
    if (stop_reading(control, result.pages)) break;
    report_page(i, reported_pages, true);
    ++attempted;
    const auto lines = picture->recognize(i, kMaxThumbnailSide, cancel_check(control));
    if (!lines && control.cancel_requested()) break;
    if (!lines) {
      ++result.unreadable;
      if (first_failure.empty()) first_failure = failure_text(lines.error(), kNotAPicture);
      // Out of time: no later frame can be read either.
      if (lines.error().kind == platform::ReadingFailure::Kind::TooSlow) {
        result.timed_out = true;
        result.unreadable += static_cast<std::uint64_t>(n - 1 - i);
        break;
      }
      continue;
    }
    ++result.recognized;
    // A frame recognised without usable lines still adds an empty page and counts as recognised,
    // so a picture without text is a success.
    result.pages.push_back({join_recognized_lines(*lines), true});
  }
  // After a time-out, unreadable also holds the frames not tried: with 5 frames and the first too
  // slow it is 5 against 1 attempted, hence >= and not ==. A cancelled frame raises only
  // attempted, so a cancel does not end in this error.
  if (attempted > 0 && result.recognized == 0 && result.unreadable >= attempted) {
    return std::unexpected(result.timed_out        ? std::string(kTooSlow)
                           : first_failure.empty() ? std::string(kRecognitionFailed)
                                                   : first_failure);
  }
  return result;
}

std::string decode_plain_text(std::string_view bytes) {
  // The byte-order mark decides the decoding and is removed first. Neither FF nor FE can occur in
  // valid UTF-8, so such a start is not mistaken for UTF-8 text.
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    return text::decode_utf16(bytes.substr(2), text::ByteOrder::LittleEndian);
  }
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
    return text::decode_utf16(bytes.substr(2), text::ByteOrder::BigEndian);
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return utf8::decode_lossy(bytes);
}

}  // namespace ferrowhistle::doc_terms

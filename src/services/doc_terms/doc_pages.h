#pragma once
// Document text as the readers hand it to the candidate finder, and the bounds on it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/document_pictures.h"

namespace ferrowhistle::doc_terms {

inline constexpr int kMaxDocPages = 1000;
inline constexpr std::size_t kMaxDocTextBytes = 4'000'000;
inline constexpr std::size_t kMinPageAlnum = 200;
inline constexpr float kOcrMinConfidence = 0.4f;
inline constexpr double kMaxRenderSide = 4000;
inline constexpr double kMaxRenderScale = 3.0;
inline constexpr int kMaxThumbnailSide = 4000;

struct DocPage {
  std::string text;
  bool ocr = false;  // the text came from text recognition

  friend bool operator==(const DocPage&, const DocPage&) = default;
};

struct DocPages {
  std::vector<DocPage> pages;
  std::uint64_t unreadable = 0;  // pages or frames that could not be read
  // The reading ran out of time: the pages after it are counted as unreadable, unread.
  bool timed_out = false;
  // Pages or frames read by text recognition, also those whose recognised lines added nothing.
  std::uint64_t recognized = 0;
};

// (page index from 0, page count, read by recognition)
using ReportPage = std::function<void(std::uint64_t page, std::uint64_t pages, bool ocr)>;

// The text cut at the last character boundary within max_bytes.
std::string_view cut_at_char_boundary(std::string_view text, std::size_t max_bytes);

// The pieces in order, as many as fit in kMaxDocTextBytes; the one crossing it cut at a character boundary.
std::vector<DocPage> cap_document_text(std::vector<DocPage> pages);

// Bytes of text collected so far.
std::size_t total_text_bytes(const std::vector<DocPage>& pages);

// Each line of enough confidence (or of none given), trimmed and not blank, followed by "\n".
std::string join_recognized_lines(const std::vector<platform::RecognizedLine>& lines);

}  // namespace ferrowhistle::doc_terms

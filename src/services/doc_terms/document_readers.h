#pragma once
// Reading PDF files and pictures into document text: the page text where a PDF has enough of its
// own, text recognition for the rest and for every picture frame. The readers stop early, keeping
// what they have, when the scan is cancelled, and bound their output by pages and text size.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/document_pictures.h"
#include "services/doc_terms/doc_pages.h"
#include "services/doc_terms/document_scan.h"

namespace ferrowhistle::doc_terms {

// The system facilities the readers use; a missing one makes its files unreadable.
struct DocumentReaders {
  platform::PdfReader* pdfs = nullptr;
  platform::PictureReader* pictures = nullptr;
};

std::expected<DocPages, std::string> read_pdf_text(const DocumentReaders& readers, const std::filesystem::path& path,
                                                   const ReportPage& report_page, const DocumentScanControl& control);

std::expected<DocPages, std::string> read_image_text(const DocumentReaders& readers, const std::filesystem::path& path,
                                                     const ReportPage& report_page, const DocumentScanControl& control);

// The text of a plain text or Markdown file: UTF-16 after its byte-order mark, otherwise UTF-8
// (a leading byte-order mark dropped, invalid bytes replaced).
std::string decode_plain_text(std::string_view bytes);

}  // namespace ferrowhistle::doc_terms

#pragma once
// The text of a Word document: the runs of its main part, paragraphs ended by line breaks.
#include <expected>
#include <string>
#include <string_view>

namespace ferrowhistle::doc_terms {

// The zip reader's short text on failure ("damaged", "not a Word document", ...).
std::expected<std::string, std::string> read_docx_text(std::string_view bytes);

// The text runs of a main document part's XML; stops once more than 4,000,000 bytes are out.
std::string docx_body_text(std::string_view xml);

// "could not be read ({})", the reason a scan shows for a Word document that failed.
std::string docx_failure_reason(std::string_view error);

}  // namespace ferrowhistle::doc_terms

/*
 * Bounds and tidies the text that document reading yields. The cap spends one byte budget over the
 * pages in order and uses the boundary cut for the piece that crosses it, while recognised lines
 * are filtered and trimmed before they become text.
 */
#include "services/doc_terms/doc_pages.h"

#include "util/trim.h"

namespace ferrowhistle::doc_terms {

std::string_view cut_at_char_boundary(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // The text is longer than max_bytes, so this index is valid. Stepping back over continuation
  // bytes (10xxxxxx) cuts the two-byte "é" to nothing at a limit of 1.
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::vector<DocPage> cap_document_text(std::vector<DocPage> pages) {
  std::size_t budget = kMaxDocTextBytes;
  std::vector<DocPage> kept;
  for (auto& page : pages) {
    if (budget == 0) break;
    if (page.text.size() <= budget) {
      budget -= page.text.size();
      kept.push_back(std::move(page));
      continue;
    }
    // The piece crossing the limit is the last one taken.
    page.text = std::string(cut_at_char_boundary(page.text, budget));
    if (!page.text.empty()) kept.push_back(std::move(page));
    break;
  }
  return kept;
}

std::size_t total_text_bytes(const std::vector<DocPage>& pages) {
  std::size_t total = 0;
  for (const auto& page : pages) total += page.text.size();
  return total;
}

std::string join_recognized_lines(const std::vector<platform::RecognizedLine>& lines) {
  std::string text;
  for (const auto& line : lines) {
    // A confidence of exactly kOcrMinConfidence passes.
    if (line.confidence && *line.confidence < kOcrMinConfidence) continue;
    const std::string_view trimmed = text::trim_white_space(line.text);
    if (trimmed.empty()) continue;
    text.append(trimmed);
    text.push_back('\n');
  }
  return text;
}

}  // namespace ferrowhistle::doc_terms

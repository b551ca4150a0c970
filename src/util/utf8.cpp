/*
 * Decodes, encodes, checks and repairs UTF-8. decode is the base: the validity check, sanitize,
 * the counting functions and char_before all step through a text by the length it returns, which
 * is at least 1, so their loops always advance. decode_lossy has its own walk because it replaces
 * a whole broken sequence at once, where decode reports each bad byte separately.
 */
#include "util/utf8.h"

namespace ferrowhistle::utf8 {

// The lead byte gives the number of continuation bytes and the first bits, and each continuation
// byte adds six more: C3 A9 starts at 3 and becomes (3 << 6) | 0x29 = 0xE9. Every failure consumes
// one byte, so the caller tries again at the next one.
Decoded decode(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t need;
  char32_t value;
  char32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3, value = lead & 0x07, minimum = 0x10000;
  } else {
    // 80 to BF only continue a character; C0, C1 and F5 to FF never occur in UTF-8.
    return {kReplacement, 1, false};
  }
  // The last byte needed is at pos + need, so a character cut off by the end of the text fails
  // here, before any read past it.
  if (pos + need >= text.size()) return {kReplacement, 1, false};
  for (std::size_t i = 1; i <= need; ++i) {
    const unsigned char c = byte(pos + i);
    if ((c & 0xC0) != 0x80) return {kReplacement, 1, false};
    value = (value << 6) | (c & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 gives 0, below 0x800), surrogates (ED A0 80 gives U+D800) and
  // values above U+10FFFF.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {kReplacement, 1, false};
  }
  return {value, need + 1, true};
}

// c is not checked, so the caller must pass a scalar value: a surrogate would come out as three
// bytes that decode rejects. U+20AC becomes E2 82 AC.
void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode(char32_t scalar) {
  std::string out;
  append(out, scalar);
  return out;
}

bool is_valid(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode(text, pos);
    if (!d.valid) return false;
    pos += d.length;
  }
  return true;
}

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string sanitize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode(text, pos);
    if (d.valid) {
      out.append(text.substr(pos, d.length));
    } else {
      // One invalid byte becomes three, EF BF BD, so out can outgrow the reserved size.
      append(out, kReplacement);
    }
    pos += d.length;
  }
  return out;
}

namespace {

// The bytes allowed second in a character that starts with lead, or {0, 0} for a byte that starts
// none; the bytes after the second are always 80 to BF.
struct SecondByte {
  unsigned char low;
  unsigned char high;
  std::size_t length;  // of the whole character
};
// ED has to be tested before the range E1 to EF, which contains it. The narrower bounds keep out
// overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
SecondByte second_byte(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {0x80, 0xBF, 2};
  if (lead == 0xE0) return {0xA0, 0xBF, 3};
  if (lead == 0xED) return {0x80, 0x9F, 3};
  if (lead >= 0xE1 && lead <= 0xEF) return {0x80, 0xBF, 3};
  if (lead == 0xF0) return {0x90, 0xBF, 4};
  if (lead == 0xF4) return {0x80, 0x8F, 4};
  if (lead >= 0xF1 && lead <= 0xF3) return {0x80, 0xBF, 4};
  return {0, 0, 0};
}

}  // namespace

std::string decode_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  for (std::size_t pos = 0; pos < bytes.size();) {
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++pos;
      continue;
    }
    const SecondByte rule = second_byte(lead);
    std::size_t taken = 1;
    // E2 82 before an "a" takes two bytes and gives one U+FFFD, where sanitize gives two. A second
    // byte out of bounds leaves taken at 1 and is then read afresh as a possible lead.
    if (rule.length > 0 && pos + 1 < bytes.size() && byte(pos + 1) >= rule.low && byte(pos + 1) <= rule.high) {
      taken = 2;
      while (taken < rule.length && pos + taken < bytes.size() && (byte(pos + taken) & 0xC0) == 0x80) ++taken;
    }
    // For a byte that starts no character, length is 0 and taken is 1, so it is replaced too.
    if (taken == rule.length) {
      out.append(bytes.substr(pos, taken));
    } else {
      append(out, kReplacement);
    }
    pos += taken;
  }
  return out;
}

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) pos += decode(text, pos).length;
  return count;
}

std::u32string decode_all(std::string_view text) {
  std::u32string scalars;
  scalars.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode(text, pos);
    scalars.push_back(d.scalar);
    pos += d.length;
  }
  return scalars;
}

std::size_t prefix_bytes(std::string_view text, std::size_t max_scalars) {
  std::size_t pos = 0;
  // With max_scalars = 2, "né!" gives 1 + 2 = 3 bytes.
  for (std::size_t n = 0; n < max_scalars && pos < text.size(); ++n) pos += decode(text, pos).length;
  return pos;
}

CharAt char_before(std::string_view text, std::size_t end) {
  // Step back over at most three continuation bytes to a lead byte that decodes to exactly `end`.
  for (std::size_t back = 2; back <= 4 && back <= end; ++back) {
    const std::size_t start = end - back;
    const unsigned char lead = static_cast<unsigned char>(text[start]);
    if ((lead & 0xC0) == 0x80) continue;
    const Decoded d = decode(text, start);
    if (d.valid && start + d.length == end) return {d.scalar, start, d.length};
    break;
  }
  // One-byte characters and broken sequences arrive here, since the loop tries only lengths 2 to
  // 4.
  const Decoded d = decode(text, end - 1);
  // A length above 1 means this byte leads a character that runs past `end`, as with end = 1 in
  // "é"; it then reads as U+FFFD.
  return {d.length == 1 ? d.scalar : kReplacement, end - 1, 1};
}

}  // namespace ferrowhistle::utf8

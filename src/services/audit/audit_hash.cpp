/*
 * Turns one audit entry and the checksum of the entry before it into a SHA-256 checksum, which is
 * what chains the log. entry_checksum has hash_text lay the fields out as one text and hashes its
 * bytes. quoted_form and optional_number_form give the audio source and the duration a fixed
 * spelling in it. The functions keep no state, so an entry read back for checking goes through the
 * same steps as when it was written.
 */
#include "services/audit/audit_hash.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "util/utf8.h"

namespace ferrowhistle::audit {
namespace {

bool is_non_printable(char32_t c) {
  // The ASCII space is itself a space separator, so it has to be let through before the switch.
  if (c == U' ') return false;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:         // Cc
    case U_FORMAT_CHAR:          // Cf
    case U_SURROGATE:            // Cs
    case U_PRIVATE_USE_CHAR:     // Co
    case U_UNASSIGNED:           // Cn
    case U_LINE_SEPARATOR:       // Zl
    case U_PARAGRAPH_SEPARATOR:  // Zp
    case U_SPACE_SEPARATOR:      // Zs
      return true;
    default:
      return false;
  }
}

bool is_grapheme_extender(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND) != 0;
}

}  // namespace

std::string quoted_form(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded decoded = utf8::decode(text, pos);
    pos += decoded.length;
    const char32_t c = decoded.scalar;
    // Each escape uses continue to go on with the next character, past the general handling below
    // the switch.
    switch (c) {
      case U'\\':
        out += "\\\\";
        continue;
      case U'"':
        out += "\\\"";
        continue;
      case U'\t':
        out += "\\t";
        continue;
      case U'\r':
        out += "\\r";
        continue;
      case U'\n':
        out += "\\n";
        continue;
      case U'\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    if (is_non_printable(c) || is_grapheme_extender(c)) {
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    } else {
      utf8::append(out, c);
    }
  }
  out += '"';
  return out;
}

std::string number_form(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out = std::signbit(value) ? "-" : "";
  const double magnitude = std::fabs(value);

  // Shortest round-trip digits, e.g. "1.5e-05".
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exponent_text = scientific.substr(e + 1);
  // from_chars accepts a minus sign but no plus sign, so the plus of "e+03" is dropped first.
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  if (magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16)) {
    // 1500 has digits 15 and exponent 3, so point is 4, and two zeros and ".0" follow: 1500.0.
    // 0.00015 has exponent -4 and point -3, giving "0.", three zeros and 15. 12.5 has digits 125
    // and point 2, so it is split into 12 and 5. Zero gives 0.0.
    const int point = exponent + 1;  // digits before the decimal point
    const int length = static_cast<int>(digits.size());
    if (point <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-point), '0');
      out += digits;
    } else if (point >= length) {
      out += digits;
      out.append(static_cast<std::size_t>(point - length), '0');
      out += ".0";
    } else {
      out += digits.substr(0, static_cast<std::size_t>(point));
      out += '.';
      out += digits.substr(static_cast<std::size_t>(point));
    }
  } else {
    // 1.5e-05 becomes 1.5e-5 and 1e+16 becomes 1e16: the exponent is printed as an int, without
    // padding or plus sign.
    out += digits.front();
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += fmt::format("e{}", exponent);
  }
  return out;
}

std::string optional_number_form(std::optional<double> value) {
  return value ? "Some(" + number_form(*value) + ")" : "None";
}

std::string hash_text(std::string_view previous_checksum, const HashedFields& fields) {
  return fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", previous_checksum, fields.id, fields.event_type,
                     fields.engine, fields.edition, quoted_form(fields.audio_source),
                     optional_number_form(fields.audio_duration_secs), fields.word_count.value_or(0), fields.model_path,
                     fields.network_status, fields.app_version, fields.os_version, fields.created_at);
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A failed digest throws, so no caller gets a partial checksum.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

std::string entry_checksum(std::string_view previous_checksum, const HashedFields& fields) {
  return sha256_hex(hash_text(previous_checksum, fields));
}

}  // namespace ferrowhistle::audit

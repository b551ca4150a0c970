/*
 * Translates between the type names an X11 clipboard owner offers and the one text format Qt shows
 * for them, in both directions. What type_for picks for a format also tells as_qt_hands_over how
 * to decode the bytes that come back.
 */
#include "shell/qt_x11_formats.h"

#include <algorithm>
#include <array>

#include "util/utf8.h"

namespace ferrowhistle::shell {
namespace {

constexpr std::string_view kQtText = "text/plain";

// The types Qt reads text/plain from, the one it prefers first; the last two are Latin-1.
constexpr std::array<std::string_view, 4> kTextTypes{"UTF8_STRING", "text/plain", "STRING", "TEXT"};

bool is_qt_text(std::string_view type) {
  return std::find(kTextTypes.begin(), kTextTypes.end(), type) != kTextTypes.end();
}

}  // namespace

std::vector<std::string> qt_formats_of(const std::vector<std::string>& types) {
  std::vector<std::string> formats;
  for (const std::string& type : types) {
    const std::string format = is_qt_text(type) ? std::string(kQtText) : type;
    // Several text types fold into one entry at the place of the first: UTF8_STRING, image/png,
    // STRING gives text/plain, image/png.
    if (!format.empty() && std::find(formats.begin(), formats.end(), format) == formats.end()) {
      formats.push_back(format);
    }
  }
  return formats;
}

std::optional<TypeToAsk> type_for(std::string_view format, const std::vector<std::string>& types) {
  const auto offered = [&types](std::string_view type) {
    return std::find(types.begin(), types.end(), type) != types.end();
  };
  if (format != kQtText) {
    if (!offered(format)) return std::nullopt;
    return TypeToAsk{std::string(format), false};
  }
  // The table's order decides, not the owner's: an owner listing STRING before UTF8_STRING is
  // still asked for UTF8_STRING, so no Latin-1 conversion is needed.
  for (const std::string_view type : kTextTypes) {
    if (offered(type)) return TypeToAsk{std::string(type), type == "STRING" || type == "TEXT"};
  }
  return std::nullopt;
}

std::string as_qt_hands_over(const TypeToAsk& asked, std::string data) {
  if (!is_qt_text(asked.type)) return data;
  if (!data.empty() && data.back() == '\0') data.pop_back();
  if (!asked.latin1) return data;
  std::string utf8;
  // Without the cast, a signed char from 0x80 up would turn negative instead of giving its Latin-1
  // code point, 128 to 255.
  for (const char byte : data) utf8::append(utf8, static_cast<unsigned char>(byte));
  return utf8;
}

}  // namespace ferrowhistle::shell

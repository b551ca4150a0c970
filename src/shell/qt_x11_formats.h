#pragma once
// Another program's X11 clipboard named as Qt names its formats, so that what is read of it goes
// back through Qt as it came: the text types are Qt's one text/plain, every other type keeps its
// own name. And which of the owner's types carries a format, as Qt asks for it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::shell {

// The formats Qt lists for an owner that offers `types`, each once, in the owner's order.
std::vector<std::string> qt_formats_of(const std::vector<std::string>& types);

// The owner's type to ask for `format`, among `types`, and how its bytes become what Qt hands
// over for the format; nothing when the owner offers none.
struct TypeToAsk {
  std::string type;
  bool latin1 = false;  // text in Latin-1, which Qt hands over as UTF-8
};
std::optional<TypeToAsk> type_for(std::string_view format, const std::vector<std::string>& types);

// The bytes of `asked` as Qt hands them over for its format: text without a closing NUL, in UTF-8.
std::string as_qt_hands_over(const TypeToAsk& asked, std::string data);

}  // namespace ferrowhistle::shell

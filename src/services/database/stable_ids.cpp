#include "services/database/stable_ids.h"

#include "util/unicode_class.h"

namespace ferrowhistle::database {
namespace {

constexpr std::size_t kHexDigits = 16;

}  // namespace

bool is_stable_dictionary_id(std::string_view id, std::string_view category) {
  if (id.size() != category.size() + 1 + kHexDigits) return false;
  if (!id.starts_with(category) || id[category.size()] != '-') return false;
  for (char c : id.substr(category.size() + 1)) {
    if (!text::is_ascii_hex_digit(c)) return false;
  }
  return true;
}

}  // namespace ferrowhistle::database

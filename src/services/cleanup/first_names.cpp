/*
 * Answers first-name lookups from a set filled once, on the first call to is_first_name, out of
 * the word list embedded in the program.
 */
#include "services/cleanup/first_names.h"

#include "embed/first_names.h"
#include "services/vocabulary/list_text.h"
#include "services/vocabulary/word_sets.h"

namespace ferrowhistle::cleanup {

namespace {

vocabulary::WordViewSet build_first_names() {
  const std::string_view text = embed::first_names();
  vocabulary::WordViewSet names;
  // Room for one name per line is set aside before the inserts.
  names.reserve(vocabulary::count_lines(text));
  vocabulary::for_each_list_word(text, [&](std::string_view name) { names.insert(name); });
  return names;
}

}  // namespace

bool is_first_name(std::string_view lowercase_word) {
  static const vocabulary::WordViewSet names = build_first_names();
  return names.contains(lowercase_word);
}

}  // namespace ferrowhistle::cleanup

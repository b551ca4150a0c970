#pragma once
// Whole-word phrase replacement shared by the text-expansion and personal-correction steps, and
// the case-insensitive finder that the edition misrecognition pass uses on its own.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ferrowhistle::cleanup {

struct WordHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view word) const noexcept { return std::hash<std::string_view>{}(word); }
};

// Byte position of the first occurrence of `needle`. A pure-ASCII needle is compared ignoring
// ASCII case; any other needle byte for byte. Word boundaries are not looked at.
std::optional<std::size_t> find_ascii_caseless(std::string_view haystack, std::string_view needle);

// Every whole-word occurrence of `from` becomes `to`, written exactly as given. Without
// `case_sensitive`, ASCII texts are compared ignoring ASCII case and other texts through the full
// Unicode lowercase mapping. Inserted text is never searched again. An empty `from` replaces
// nothing. Never fails; invalid UTF-8 comes out as U+FFFD.
std::string apply_replacements(std::string_view text, std::string_view from, std::string_view to, bool case_sensitive);

// Same, with the replacement made by `make_to` only at the first whole-word occurrence (once), for
// a replacement that is costly or reads outside state; without one `make_to` is never called.
std::string apply_replacements_with(std::string_view text, std::string_view from,
                                    const std::function<std::string()>& make_to, bool case_sensitive);

// A text that a long list of caseless replacements runs over, each as apply_replacements would
// do it. While the text is ASCII it keeps the set of its words (maximal runs of letters and
// digits, lowercased; a superset once replacements removed some), and skips a replacement one of
// whose words the text does not hold: a whole-word occurrence would have to hold them all.
class CaselessReplacements {
 public:
  explicit CaselessReplacements(std::string_view text);
  void replace(std::string_view from, std::string_view to);
  const std::string& text() const { return text_; }

 private:
  bool may_occur(std::string_view from) const;
  void remember_words(std::string_view text);

  std::string text_;
  bool indexed_ = false;
  std::unordered_set<std::string, WordHash, std::equal_to<>> words_;
};

}  // namespace ferrowhistle::cleanup

#pragma once
// Whole-word phrase replacement shared by the text-expansion and personal-correction steps, and
// the case-insensitive finder that the edition misrecognition pass uses on its own.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::cleanup {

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

}  // namespace ferrowhistle::cleanup

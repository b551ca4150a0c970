#pragma once
// A label word run together with a mark ("Recolon", "subjectcomma") split into the word and the
// spoken mark, and a misheard "comma" ("kamaa", "kham a") before a break command written as one.
#include <string>
#include <string_view>

namespace ferrowhistle::cleanup {

std::string split_fused_label_marks(std::string_view text);

}  // namespace ferrowhistle::cleanup

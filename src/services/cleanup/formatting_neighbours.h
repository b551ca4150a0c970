#pragma once
// The words beside which each spoken formatting command is taken or left as words of the sentence:
// "cap" after "the" or before "rate" is a word ("a salary cap", "cap rates"), "no space" after
// "there is" is a phrase. Lowercase words; sets built on first use.
#include <string_view>
#include <unordered_set>

namespace ferrowhistle::cleanup {

using FormattingWords = std::unordered_set<std::string_view>;

// Before and after "cap": the words that make it the noun or verb.
const FormattingWords& cap_preceding_words();
const FormattingWords& cap_following_words();
// Before and after "all caps".
const FormattingWords& all_caps_preceding_words();
const FormattingWords& all_caps_following_words();
// Before and after "no space".
const FormattingWords& no_space_preceding_words();
const FormattingWords& no_space_following_words();
// Before "caps on".
const FormattingWords& caps_on_preceding_words();
// Words after an acronym in capitals that show "all caps" before it described it ("the all caps
// NASA report NOW").
const FormattingWords& all_caps_time_words();
// Words the recogniser capitalises of its own after "all caps".
const FormattingWords& month_and_weekday_names();

}  // namespace ferrowhistle::cleanup

#pragma once
// Whether the last line of a text is running prose, which ends with a full stop, or a line of
// another kind that does not: a list item ("3. Photos of the damage", a line under "Next
// steps:"), a label line ("Policy period: January 1st to December 31st") or a line of a
// signature under a closing ("Best regards,").
#include <string_view>

namespace ferrowhistle::cleanup {

bool last_line_is_sentence(std::string_view text);

}  // namespace ferrowhistle::cleanup

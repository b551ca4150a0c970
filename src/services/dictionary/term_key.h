#pragma once
// When two terms are the same term, however each came in (added by hand, a word list, a pack, a
// backup, learning): their words lower-cased, white space at the ends dropped and every run of it
// inside counted as one space. Keys are worked out when compared, never stored.
#include <string>
#include <string_view>

namespace ferrowhistle::dictionary {

std::string term_key(std::string_view term);

}  // namespace ferrowhistle::dictionary

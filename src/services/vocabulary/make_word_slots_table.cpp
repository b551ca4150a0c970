// Writes the slots of a line-per-word list (see word_slots.h), for the build to compile in beside
// the list.
//   usage: fw_make_word_slots <list> <output>
#include <fstream>
#include <iostream>
#include <sstream>

#include "services/vocabulary/word_slots.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: fw_make_word_slots <list> <output>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in || text.str().empty()) {
    std::cerr << "fw_make_word_slots: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << ferrowhistle::vocabulary::make_word_slots(text.str());
  return out.good() ? 0 : 1;
}

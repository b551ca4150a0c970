#pragma once
// What the Library shows. A search finds a record whose text holds every word of it anywhere
// (substring_search.h), or whose imported recording's file name does, without regard to case; while
// the substring index is being filled, the rows it does not hold yet are found by their texts. A
// search of nothing but blanks, stars or quotes shows every record.
#include <string>

namespace ferrowhistle::library {

struct LibraryView {
  std::string search;
  bool starred_only = false;
};

}  // namespace ferrowhistle::library

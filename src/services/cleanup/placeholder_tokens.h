#pragma once
// The clean-up passes share the placeholder list and markers of the text-shortcut area, whose last
// step puts the entries back.
#include "services/expander/shortcut_markers.h"

namespace ferrowhistle::cleanup {

using expander::add_placeholder;
using expander::placeholder_token;
using expander::PlaceholderList;

}  // namespace ferrowhistle::cleanup

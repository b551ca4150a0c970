#pragma once
// Writing bytes to an open file descriptor in full.
#include <string_view>

namespace ferrowhistle::descriptor {

// Writes every byte, again after a short write or an interrupting signal; false (errno set) when
// the system refuses or writes nothing.
bool write_all(int fd, std::string_view bytes);

}  // namespace ferrowhistle::descriptor
